#include "app/settings/DlgVMSMTab2.h"

#include "PageHelpers.h"
#include "app/settings/Dlg_MsrAdvance.h"
#include "resources/DataExchange.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

using namespace vmsmpage;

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
  if (FirmwareClassOf(m_vmsm) == FirmwareClassNew) {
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
  const ModelId model = ModelOf(m_vmsm);
  if (model == ModelHazel || model == ModelIvy) {
    // These models have no card reader.
    Item<QComboBox>(IdcTrigger)->setCurrentIndex(kTriggerNotUsed);
    EnableItem(IdcTrigger, false);
    EnableItem(IdcAdvance, false);
  } else {
    Item<QComboBox>(IdcTrigger)->setCurrentIndex(m_msr);
  }
  UpdateData(false);
  return true;
}

void CDlgVMSMTab2::EnableTearOff() {
  EnableItem(IdcTearOff, FirmwareClassOf(m_vmsm) == FirmwareClassNew && Selected(Item<QComboBox>(IdcService)) != 0);
}

void CDlgVMSMTab2::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IdcTimeOff, m_timeOff);
  DDV_MinMaxInt(dx, m_timeOff, 0, kMaxTimeOff);
  DDX_Text(dx, IdcTimeSave, m_timeSave);
  DDV_MinMaxInt(dx, m_timeSave, 0, kMaxTimeSave);
  DDX_Text(dx, IdcTearOff, m_tearOff);
  DDV_MinMaxInt(dx, m_tearOff, 0, m_tearOffLimit);
}

void CDlgVMSMTab2::TransferControls() {
  // The exchange takes each value before its check: a refused one must not
  // stay in its field.
  const int timeOff = m_timeOff;
  const int timeSave = m_timeSave;
  const int tearOff = m_tearOff;
  if (UpdateData(true)) return;
  m_timeOff = timeOff;
  m_timeSave = timeSave;
  m_tearOff = tearOff;
}

void CDlgVMSMTab2::OnCommand(int id, int code) {
  if (code == NotifyEditChange && (id == IdcTimeOff || id == IdcTimeSave || id == IdcTearOff)) {
    TransferControls();
    return;
  }
  if (code == NotifySelChange && (id == IdcBeepPaper || id == IdcBeepLowBat || id == IdcTrigger)) {
    TransferControls();
    return;
  }
  if (code == NotifySelChange && id == IdcService) {
    EnableTearOff();
    TransferControls();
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
