#pragma once
#include "foundation/XString.h"
#include "resources/Dialog.h"
#include "settings/CommonVmsm.h"

// Settings page "Printer interface" (template 138): the serial line
// conditions and the Bluetooth values. The Bluetooth controls stay disabled,
// and the write run leaves the printer's Bluetooth values alone, until the
// user checks "Enable Bluetooth Setting". The PIN is shown masked unless the
// user asks to see it. Works on its own copy of the engine's record.
// Interface thread only.
class CDlgVMSMTab3 : public CDialog {
 public:
  static constexpr int kTemplate = 138;
  enum Control : int {
    IdcSecurity = 1012,
    IdcPin = 1014,
    IdcBle = 1016,
    IdcShowPin = 1017,
    IdcName = 1020,
    IdcConnectionMode = 1021,
    IdcBluetoothSetting = 1091,
    IdcBaud = 1103,
    IdcParity = 1104,
    IdcDataBits = 1105,
    IdcStopBits = 1106,
  };

  explicit CDlgVMSMTab3(QWidget* parent = nullptr);

  // Save of the settings manager window: the list selections into the
  // fields (a list without selection leaves its field alone).
  void CollectSelections();

  CCommonVmsm m_vmsm;  // the record copy
  int m_baud = 0;
  int m_dataBits = 0;
  int m_parity = 0;
  int m_flowControl = 0;
  int m_radioMode = 0;
  int m_btConnectionMode = 0;
  int m_btSecurity = 0;
  int m_btUnchanged = 0;  // 1: the write run leaves the Bluetooth values alone
  int m_bleMode = 0;
  XStringA m_btPin;
  XStringA m_btName;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int id, int code) override;

 private:
  void ToggleBluetooth();
  void ShowPin(bool show);
};
