#pragma once
#include "foundation/XString.h"
#include "resources/Dialog.h"
#include "settings/CommonVmsm.h"

// Settings page "Printer Setting 2" (template 141): printer service, beeps,
// power-off and power-saving times, tear-off position, card reader trigger
// and, through the "Advance" dialog, the sentinel option and codes. Works on
// its own copy of the engine's record. Interface thread only.
class CDlgVMSMTab2 : public CDialog {
 public:
  static constexpr int kTemplate = 141;
  enum Control : int {
    IdcAdvance = 1000,
    IdcService = 1007,
    IdcBeepPaper = 1008,
    IdcTearOff = 1014,
    IdcTimeOff = 1100,
    IdcTimeSave = 1101,
    IdcTrigger = 1102,
    IdcBeepLowBat = 1107,
    IdcTearOffUnits = 1122,
  };
  static constexpr int kMaxTimeOff = 90;
  static constexpr int kMaxTimeSave = 255;
  static constexpr int kTriggerNotUsed = 7;  // "Not used MSR trigger"

  explicit CDlgVMSMTab2(QWidget* parent = nullptr);

  // Save of the settings manager window: the list selections into the
  // fields (a list without selection leaves its field alone).
  void CollectSelections();

  CCommonVmsm m_vmsm;  // the record copy
  int m_timeOff = 0;
  int m_timeSave = 0;
  int m_tearOff = 0;
  int m_service = 0;
  int m_beepPaper = 0;
  int m_beepLowBat = 0;
  int m_msr = 0;
  int m_sentinel = 0;
  XStringA m_trackStart[3];
  XStringA m_trackEnd[3];
  int m_tearOffLimit = 640;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int id, int code) override;

 private:
  void EnableTearOff();
  // Controls into fields; a refused value leaves every field as it was.
  void TransferControls();
  void RunAdvance();
};
