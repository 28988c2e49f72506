#include "app/settings/DlgVMSMTab2.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include "PageHelpers.h"
#include "app/settings/Dlg_MsrAdvance.h"
#include "resources/DataExchange.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

using namespace vmsmpage;

namespace {

struct EditRule {
  int id;
  int CDlgVMSMTab2::*field;
};
constexpr EditRule kEdits[3] = {{CDlgVMSMTab2::IdcTimeOff, &CDlgVMSMTab2::m_timeOff},
                                {CDlgVMSMTab2::IdcTimeSave, &CDlgVMSMTab2::m_timeSave},
                                {CDlgVMSMTab2::IdcTearOff, &CDlgVMSMTab2::m_tearOff}};

int EditIndex(int id) {
  for (int i = 0; i < 3; ++i)
    if (kEdits[i].id == id) return i;
  return -1;
}

}  // namespace

CDlgVMSMTab2::CDlgVMSMTab2(QWidget* parent) : CDialog(kTemplate, parent) {}

bool CDlgVMSMTab2::OnInitDialog() {
  // The paper-end list is sorted ("Off" before "On"), the low-battery list
  // is not ("On" first): each shows its value as the position.
  FillList(Item<QComboBox>(IdcService), {Text(kStrReceipt), Text(kStrLabel)});
  FillList(Item<QComboBox>(IdcBeepPaper), {Text(kStrOn), Text(kStrOff)});
  FillList(Item<QComboBox>(IdcBeepLowBat), {Text(kStrOn), Text(kStrOff)});
  m_service = m_vmsm.m_service;
  m_beepPaper = m_vmsm.m_beepPaper;
  m_beepLowBat = m_vmsm.m_beepLowBat;
  Item<QComboBox>(IdcService)->setCurrentIndex(m_service);
  Item<QComboBox>(IdcBeepPaper)->setCurrentIndex(m_beepPaper);
  Item<QComboBox>(IdcBeepLowBat)->setCurrentIndex(m_beepLowBat);

  m_timeOff = m_vmsm.m_timeOff;
  m_timeSave = m_vmsm.m_timeSave;

  // Only the newer firmware keeps a tear-off position.
  if (HasTearOff(FirmwareClassOf(m_vmsm))) {
    m_tearOff = m_vmsm.m_tearOff;
    m_tearOffLimit = InfoOf(m_vmsm).maxTearOffPosition;
    if (m_tearOffLimit != 640)
      SetDlgItemText(IdcTearOffUnits, Text(kStrTearOffUnits).replace("%d", QString::number(m_tearOffLimit)));
  } else {
    m_tearOff = 0;
  }
  EnableTearOff();

  m_sentinel = m_vmsm.m_sentinel;
  m_msr = m_vmsm.m_msr;
  for (int t = 0; t < 3; ++t) {
    m_trackStart[t] = m_vmsm.m_trackStart[t];
    m_trackEnd[t] = m_vmsm.m_trackEnd[t];
  }

  // List positions are the trigger values; the two command modes of one or
  // two tracks are not offered.
  FillList(Item<QComboBox>(IdcTrigger),
           {Text(kStrMsrTrack123Command), Text(kStrMsrTrack1Auto), Text(kStrMsrTrack2Auto), Text(kStrMsrTrack3Auto),
            Text(kStrMsrTrack12Auto), Text(kStrMsrTrack23Auto), Text(kStrMsrTrack123Auto), Text(kStrMsrNotUsed)});
  if (!HasCardReader(ModelOf(m_vmsm))) {
    Item<QComboBox>(IdcTrigger)->setCurrentIndex(kTriggerNotUsed);
    EnableItem(IdcTrigger, false);
    EnableItem(IdcAdvance, false);
  } else {
    Item<QComboBox>(IdcTrigger)->setCurrentIndex(m_msr);
  }
  UpdateData(false);
  for (bool& edited : m_edited) edited = false;
  for (const EditRule& e : kEdits)
    if (QWidget* edit = GetDlgItem(e.id)) edit->installEventFilter(this);
  return true;
}

void CDlgVMSMTab2::EnableTearOff() {
  EnableItem(IdcTearOff, HasTearOff(FirmwareClassOf(m_vmsm)) && Selected(Item<QComboBox>(IdcService)) != 0);
}

void CDlgVMSMTab2::DoDataExchange(CDataExchange& dx) {
  // Writing only: the edits are taken one by one (TakeEdit), so that a
  // value the user did not touch is never checked against the page's range.
  if (dx.SaveAndValidate()) return;
  DDX_Text(dx, IdcTimeOff, m_timeOff);
  DDX_Text(dx, IdcTimeSave, m_timeSave);
  DDX_Text(dx, IdcTearOff, m_tearOff);
}

int CDlgVMSMTab2::EditLimit(int at) const {
  const int limits[3] = {kMaxPowerOffMinutes, kMaxPowerSavingSeconds, m_tearOffLimit};
  return limits[at];
}

int CDlgVMSMTab2::FirstRefusedEdit() const {
  for (int i = 0; i < 3; ++i) {
    if (!m_edited[i]) continue;
    bool ok = false;
    const int value = GetDlgItemText(kEdits[i].id).trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > EditLimit(i)) return kEdits[i].id;
  }
  return 0;
}

void CDlgVMSMTab2::TakeEditSilently(int id) {
  const int at = EditIndex(id);
  if (at < 0) return;
  m_edited[at] = true;
  bool ok = false;
  const int value = GetDlgItemText(id).trimmed().toInt(&ok, 10);
  if (ok && value >= 0 && value <= EditLimit(at)) this->*kEdits[at].field = value;
}

bool CDlgVMSMTab2::TakeEdit(int id) {
  const int at = EditIndex(id);
  if (at < 0 || !m_edited[at]) return true;
  // The exchange takes the value before its check: a refused one must not
  // stay in the field.
  int value = this->*kEdits[at].field;
  CDataExchange dx(this, true);
  DDX_Text(dx, id, value);
  DDV_MinMaxInt(dx, value, 0, EditLimit(at));
  if (dx.Failed()) return false;
  this->*kEdits[at].field = value;
  return true;
}

bool CDlgVMSMTab2::TakeEdits() {
  for (const EditRule& e : kEdits)
    if (!TakeEdit(e.id)) return false;
  return true;
}

bool CDlgVMSMTab2::eventFilter(QObject* watched, QEvent* event) {
  // The range message comes when the user leaves an edit by the keyboard or
  // by a click into another edit, not while an emptied edit is retyped.
  // Leaving for a button, a list, another window or the message box itself
  // asks nothing there (Save and Default check every edited field; Cancel
  // needs no check), and neither does a page that is being hidden.
  if (event->type() == QEvent::FocusOut && !m_checking) {
    auto* edit = qobject_cast<QWidget*>(watched);
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    const bool byKeyboard =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QWidget* next = QApplication::focusWidget();
    const bool intoEdit = reason == Qt::MouseFocusReason && qobject_cast<QLineEdit*>(next) != nullptr;
    const bool toCancel = next != nullptr && next->objectName() == QStringLiteral("IDC_2");
    if (edit != nullptr && (byKeyboard || intoEdit) && !toCancel && edit->isVisible()) {
      m_checking = true;
      const int id = edit->objectName().mid(4).toInt();
      // After the focus change has finished, and only while the window is
      // still the one the user works in.
      QTimer::singleShot(0, this, [this, id] {
        auto* top = dynamic_cast<CDialog*>(window());
        const bool current = top == nullptr || (!top->IsEnded() && (QApplication::activeModalWidget() == nullptr ||
                                                                    QApplication::activeModalWidget() == top));
        if (current) static_cast<void>(TakeEdit(id));
        m_checking = false;
      });
    }
  }
  return CDialog::eventFilter(watched, event);
}

void CDlgVMSMTab2::OnCommand(int id, int code) {
  if (code == NotifyEditChange && EditIndex(id) >= 0) {
    TakeEditSilently(id);
    return;
  }
  if (code == NotifySelChange && id == IdcService) {
    EnableTearOff();
    return;
  }
  if (code == NotifyClicked && id == IdcAdvance) {
    RunAdvance();
    return;
  }
  CDialog::OnCommand(id, code);
}

void CDlgVMSMTab2::RunAdvance() {
  CDlg_MsrAdvance dlg(this);
  dlg.m_sentinel = m_sentinel;
  for (int t = 0; t < 3; ++t) {
    dlg.m_trackStart[t] = m_trackStart[t];
    dlg.m_trackEnd[t] = m_trackEnd[t];
  }
  if (dlg.DoModal() != IdOk) return;
  m_sentinel = dlg.m_sentinel;
  for (int t = 0; t < 3; ++t) {
    m_trackStart[t] = dlg.m_trackStart[t];
    m_trackEnd[t] = dlg.m_trackEnd[t];
  }
}

void CDlgVMSMTab2::CollectSelections() {
  TakeSelection(Item<QComboBox>(IdcService), m_service);
  TakeSelection(Item<QComboBox>(IdcBeepPaper), m_beepPaper);
  TakeSelection(Item<QComboBox>(IdcBeepLowBat), m_beepLowBat);
  TakeSelection(Item<QComboBox>(IdcTrigger), m_msr);
}
