/*
 * Runs a modal dialog for card reader sentinel codes. The caller sets m_sentinel and the three
 * start and end codes, runs DoModal and takes the values back on IdOk. The sentinel radios enable
 * the code edits only for the dynamic choice. The hex check box switches the input form and clears
 * every code. OnOK converts hex input and checks each code; on a refusal it shows a message and
 * puts the focus on the first refused edit.
 */
#include "app/settings/Dlg_MsrAdvance.h"

#include <QLineEdit>

#include "PageHelpers.h"
#include "resources/DataExchange.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"
#include "settings/SentinelCode.h"

using vmsmpage::Text;

namespace {

// These are indexed by track 0 to 2, and are used in the same order as m_trackStart and
// m_trackEnd.
constexpr int kStartIds[3] = {CDlg_MsrAdvance::IdcTrack1Start, CDlg_MsrAdvance::IdcTrack2Start,
                              CDlg_MsrAdvance::IdcTrack3Start};
constexpr int kEndIds[3] = {CDlg_MsrAdvance::IdcTrack1End, CDlg_MsrAdvance::IdcTrack2End,
                            CDlg_MsrAdvance::IdcTrack3End};

// Gives an empty text for Ok, which OnOK reads as success.
QString CheckText(SentinelCheck check) {
  switch (check) {
    case SentinelCheck::BadLength:
      return Text(kStrSentinelLength);
    case SentinelCheck::BadByte:
      return Text(kStrSentinelRange);
    case SentinelCheck::Ok:
      break;
  }
  return QString();
}

}  // namespace

CDlg_MsrAdvance::CDlg_MsrAdvance(QWidget* parent) : CDialog(kTemplate, parent) {}

bool CDlg_MsrAdvance::OnInitDialog() {
  UpdateData(false);
  EnableCodes(false);
  // This goes through the click handler so that the dynamic choice also enables the code edits.
  if (m_sentinel == 2) OnCommand(IdcSentinelDynamic, NotifyClicked);
  return true;
}

void CDlg_MsrAdvance::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, IdcSentinelNone, m_sentinel);
  for (int t = 0; t < 3; ++t) {
    DDX_Text(dx, kStartIds[t], m_trackStart[t]);
    DDX_Text(dx, kEndIds[t], m_trackEnd[t]);
  }
  DDX_Check(dx, IdcHexInput, m_hexInput);
}

void CDlg_MsrAdvance::EnableCodes(bool enable) {
  for (int t = 0; t < 3; ++t) {
    EnableItem(kStartIds[t], enable);
    EnableItem(kEndIds[t], enable);
  }
}

void CDlg_MsrAdvance::OnCommand(int id, int code) {
  if (code == NotifyClicked) {
    switch (id) {
      case IdcSentinelNone:
      case IdcSentinelStatic:
      case IdcSentinelDynamic:
        // This needs the radio ids to be consecutive: None gives 0, Static 1 and Dynamic 2.
        m_sentinel = id - IdcSentinelNone;
        EnableCodes(id == IdcSentinelDynamic);
        return;
      case IdcHexInput:
        ToggleInputForm();
        return;
      default:
        break;
    }
  }
  CDialog::OnCommand(id, code);
}

void CDlg_MsrAdvance::ToggleInputForm() {
  // Codes typed in one form mean something else in the other: every edit
  // starts empty again.
  m_hexInput = m_hexInput != 0 ? 0 : 1;
  // The check box caption shows an example of the form now in use.
  SetDlgItemText(IdcHexInput, Text(m_hexInput != 0 ? kStrHexExample : kStrAsciiExample));
  for (int t = 0; t < 3; ++t) {
    m_trackStart[t].Empty();
    m_trackEnd[t].Empty();
  }
  UpdateData(false);
}

QString CDlg_MsrAdvance::ConvertAndCheck(int& failedId) {
  XStringA* codes[6] = {&m_trackStart[0], &m_trackStart[1], &m_trackStart[2],
                        &m_trackEnd[0],   &m_trackEnd[1],   &m_trackEnd[2]};
  // Each entry pairs with the code at the same index, so a failure can focus its own edit.
  const int ids[6] = {kStartIds[0], kStartIds[1], kStartIds[2], kEndIds[0], kEndIds[1], kEndIds[2]};
  failedId = 0;
  if (m_hexInput != 0) {
    for (int i = 0; i < 6; ++i) {
      *codes[i] = ConvertHexCode(*codes[i]);
      if (*codes[i] == kHexCodeError) {
        failedId = ids[i];
        return Text(kStrHexFormatInvalid);
      }
    }
  }
  // Start codes first, then end codes (which may be empty).
  for (int i = 0; i < 6; ++i) {
    // The second argument is true for the three end codes (i from 3 to 5).
    const SentinelCheck check = CheckSentinelCode(*codes[i], i >= 3);
    if (check != SentinelCheck::Ok) {
      failedId = ids[i];
      return CheckText(check);
    }
  }
  return QString();
}

void CDlg_MsrAdvance::OnOK() {
  // A failed exchange returns with no message from this dialog.
  if (!UpdateData(true)) return;
  int failedId = 0;
  const QString failure = ConvertAndCheck(failedId);
  if (!failure.isEmpty()) {
    MessageBox(Text(kStrInvalidValue) + "\r\n" + failure, Text(kStrVmsmTitle), MbOk);
    // The codes are checked whatever the option: a refused code must be
    // open to correction even while the option keeps the edits greyed.
    EnableCodes(true);
    if (auto* edit = Item<QLineEdit>(failedId)) {
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
    }
    return;
  }
  // The converted codes are written back to the controls before the dialog closes.
  UpdateData(false);
  EndDialog(IdOk);
}
