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

  explicit CDlgVMSMTab2(QWidget* parent = nullptr);

  // Save of the settings manager window: the list selections into the
  // fields (a list without selection leaves its field alone).
  void CollectSelections();

  // The first edit (power-off time, power-saving time, tear-off position)
  // that the user changed to a text that is no integer in its range; 0
  // when there is none. A value read from the printer is not checked unless
  // the user edited its field.
  int FirstRefusedEdit() const;
  // Takes every edited field's text into its field with the range check;
  // false after the first refusal, whose message has been shown and whose
  // edit has the focus.
  bool TakeEdits();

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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnableTearOff();
  // Upper bound of edit at (0 time-off, 1 time-save, 2 tear-off).
  int EditLimit(int at) const;
  // Takes the edit's text into its field when it is an integer in range;
  // otherwise the field keeps its value (the check waits for the user to
  // leave the edit, or for Save).
  void TakeEditSilently(int id);
  // The range check of one edit with its message; true when it passed.
  bool TakeEdit(int id);
  void RunAdvance();

  bool m_edited[3] = {};    // per edit (time-off, time-save, tear-off): changed by the user
  bool m_checking = false;  // a leave check shows its message
};
