/*
 * Shows and edits the communication page: serial line settings and Bluetooth settings (security,
 * connection mode, PIN, name, BLE flag). OnInitDialog copies the record copy's values into fields
 * and positions the lists. It then calls ToggleBluetooth once, which locks the Bluetooth controls
 * and sets m_btUnchanged to 1. A click on the Bluetooth setting button unlocks them and sets the
 * flag to 0, and CopyBack takes Bluetooth values only at 0. Edits and list changes pull values in
 * through UpdateData(true). CollectSelections turns list positions back into stored values.
 */
#include "app/settings/DlgVMSMTab3.h"

#include <QCheckBox>
#include <QLineEdit>
#include <iterator>

#include "PageHelpers.h"
#include "resources/DataExchange.h"
#include "resources/StringIds.h"

using namespace vmsmpage;

CDlgVMSMTab3::CDlgVMSMTab3(QWidget* parent) : CDialog(kTemplate, parent) {}

bool CDlgVMSMTab3::OnInitDialog() {
  QStringList bauds;
  // The baud list follows the order of kBaudRates; BaudPosition and BaudAt translate between rate
  // and position.
  for (int rate : kBaudRates) bauds << QString::number(rate);
  FillList(Item<QComboBox>(IdcBaud), bauds);
  FillList(Item<QComboBox>(IdcDataBits), {"7", "8"});
  // The parity position is the stored value itself; CollectSelections takes only 0 to 2.
  FillList(Item<QComboBox>(IdcParity), {Text(kStrNone), "Odd", "Even"});
  FillList(Item<QComboBox>(IdcStopBits), {"1", "2"});
  m_baud = m_vmsm.m_baud;
  m_dataBits = m_vmsm.m_dataBits;
  m_parity = m_vmsm.m_parity;
  m_flowControl = m_vmsm.m_flowControl;

  // The BLE flag travels back as the main window seeded it; the box only
  // toggles it.
  EnableItem(IdcBle, false);
  if (auto* ble = Item<QCheckBox>(IdcBle)) ble->setChecked(m_vmsm.m_bleMode != 0);
  m_bleMode = m_vmsm.m_bleMode;
  // This must be 0 before the final ToggleBluetooth, so that the toggle leaves the controls
  // disabled.
  m_btUnchanged = 0;

  // The stop bits list shows serial condition 3: 1 is one stop bit, any
  // other value (0 after a factory reset) two.
  Item<QComboBox>(IdcBaud)->setCurrentIndex(BaudPosition(m_baud));
  Item<QComboBox>(IdcDataBits)->setCurrentIndex(DataBitsPosition(m_dataBits));
  Item<QComboBox>(IdcParity)->setCurrentIndex(ParityPosition(m_parity));
  Item<QComboBox>(IdcStopBits)->setCurrentIndex(StopBitsPosition(m_flowControl));
  if (!InfoOf(m_vmsm).hasSerialInterface) {
    // The disabled lists keep their positions, and CollectSelections still reads them.
    for (int id : {IdcBaud, IdcParity, IdcDataBits, IdcStopBits}) EnableItem(id, false);
  }

  FillList(Item<QComboBox>(IdcSecurity), {Text(kStrDisable), Text(kStrEnable)});
  FillList(Item<QComboBox>(IdcConnectionMode), {Text(kStrMode1), Text(kStrMode2), Text(kStrMode3)});
  m_radioMode = m_vmsm.m_radioMode;
  // The BLE box stays visible only in radio mode 2.
  if (m_radioMode != 2) ShowItem(IdcBle, false);

  m_btConnectionMode = m_vmsm.m_btConnectionMode;
  m_btSecurity = m_vmsm.m_btSecurity;
  m_btPin = m_vmsm.m_btPin;
  m_btName = m_vmsm.m_btName;
  Item<QComboBox>(IdcConnectionMode)->setCurrentIndex(m_btConnectionMode);
  Item<QComboBox>(IdcSecurity)->setCurrentIndex(m_btSecurity);
  // A PIN on screen is readable by anyone nearby: masked until asked for.
  ShowPin(false);
  // The PIN and name must be in the edits first, because ToggleBluetooth reads the controls back
  // before it writes them.
  UpdateData(false);

  // With the flag at 0 this disables the Bluetooth controls and sets it to 1.
  ToggleBluetooth();
  return true;
}

void CDlgVMSMTab3::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IdcPin, m_btPin);
  // The PIN and name are limited to kMaxBtPinLength and kMaxBtNameLength characters.
  DDV_MaxChars(dx, m_btPin, kMaxBtPinLength);
  DDX_Text(dx, IdcName, m_btName);
  DDV_MaxChars(dx, m_btName, kMaxBtNameLength);
}

void CDlgVMSMTab3::ToggleBluetooth() {
  // Reading first keeps typed PIN and name text from being overwritten by the UpdateData(false) at
  // the end.
  UpdateData(true);
  const int old = m_btUnchanged;
  // With the old flag at 1 the controls are enabled and the flag drops to 0. With the old flag at
  // 0 they are disabled and the flag goes to 1.
  for (int id : {IdcSecurity, IdcConnectionMode, IdcPin, IdcName, IdcBle}) EnableItem(id, old != 0);
  m_btUnchanged = old == 0 ? 1 : 0;
  UpdateData(false);
}

void CDlgVMSMTab3::ShowPin(bool show) {
  if (auto* pin = Item<QLineEdit>(IdcPin)) pin->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
  if (auto* box = Item<QCheckBox>(IdcShowPin)) box->setChecked(show);
}

void CDlgVMSMTab3::OnCommand(int id, int code) {
  if (code == NotifyEditChange && (id == IdcPin || id == IdcName)) {
    UpdateData(true);
    return;
  }
  if (code == NotifySelChange && (id == IdcBaud || id == IdcParity || id == IdcDataBits || id == IdcStopBits ||
                                  id == IdcSecurity || id == IdcConnectionMode)) {
    UpdateData(true);
    return;
  }
  if (code == NotifyClicked) {
    switch (id) {
      case IdcBluetoothSetting:
        ToggleBluetooth();
        return;
      case IdcBle:
        // The field flips on every click; the check box keeps its own checked state.
        m_bleMode = m_bleMode != 0 ? 0 : 1;
        return;
      case IdcShowPin:
        // The box has already changed its state by the time this click arrives, so its new state
        // decides the echo mode.
        ShowPin(Item<QCheckBox>(IdcShowPin)->isChecked());
        return;
      default:
        break;
    }
  }
  CDialog::OnCommand(id, code);
}

void CDlgVMSMTab3::CollectSelections() {
  const int baud = BaudAt(Selected(Item<QComboBox>(IdcBaud)));
  // A rate of 0 or less from BaudAt leaves m_baud as it was.
  if (baud > 0) m_baud = baud;
  const int dataBits = Selected(Item<QComboBox>(IdcDataBits));
  if (dataBits >= 0) m_dataBits = DataBitsAt(dataBits);
  const int parity = Selected(Item<QComboBox>(IdcParity));
  if (parity >= 0 && parity <= 2) m_parity = parity;
  const int stopBits = Selected(Item<QComboBox>(IdcStopBits));
  // The stop-bit position maps to a flow control value, the reverse of StopBitsPosition.
  if (stopBits >= 0) m_flowControl = FlowControlAt(stopBits);
  TakeSelection(Item<QComboBox>(IdcConnectionMode), m_btConnectionMode);
  TakeSelection(Item<QComboBox>(IdcSecurity), m_btSecurity);
}
