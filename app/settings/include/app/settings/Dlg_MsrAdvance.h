#pragma once
#include "foundation/XString.h"
#include "resources/Dialog.h"

// The card reader's sentinel settings (template 137): the sentinel option
// and the start and end codes of the three tracks, typed as characters or as
// hexadecimal byte pairs. OK converts and checks the codes and ends only
// when every code passes; a refused code is reported in a message box and
// the dialog stays open with what the user typed, the edits open for
// correction and the refused one in focus. The caller sets the
// option and the codes, runs it modally and takes them back after OK.
// Interface thread only.
class CDlg_MsrAdvance : public CDialog {
 public:
  static constexpr int kTemplate = 137;
  enum Control : int {
    IdcTrack1Start = 1072,
    IdcTrack1End = 1073,
    IdcTrack2Start = 1074,
    IdcTrack2End = 1075,
    IdcTrack3Start = 1076,
    IdcTrack3End = 1077,
    IdcSentinelNone = 1078,  // first of the option's radio group
    IdcSentinelStatic = 1079,
    IdcSentinelDynamic = 1080,
    IdcHexInput = 1081,
  };

  explicit CDlg_MsrAdvance(QWidget* parent = nullptr);

  int m_sentinel = -1;  // 0 none, 1 static, 2 dynamic; -1 no button chosen
  XStringA m_trackStart[3];
  XStringA m_trackEnd[3];
  int m_hexInput = 0;  // 1: the codes are typed as hexadecimal pairs

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int id, int code) override;
  void OnOK() override;

 private:
  void EnableCodes(bool enable);
  void ToggleInputForm();
  // Converts (hexadecimal input) and checks the codes; the failure text and
  // the refused code's edit, or an empty text when every code passes.
  QString ConvertAndCheck(int& failedId);
};
