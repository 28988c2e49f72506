#include "app/settings/VmsmProDlg.h"

#include <QProgressBar>

#include "PageHelpers.h"
#include "platform/Clock.h"
#include "resources/DataExchange.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"
#include "settings/VmsmRun.h"

using vmsmpage::Text;

CVmsmProDlg::CVmsmProDlg(QWidget* parent) : CDialog(kTemplate, parent) {}

bool CVmsmProDlg::OnInitDialog() {
  if (m_mode == VmsmRunNone || m_vmsm == nullptr) {
    EndDialog(IdCancel);
    return true;
  }
  setWindowTitle(Text(kStrVmsmTitle));
  m_progress = 0;
  switch (m_mode) {
    case VmsmRunRead:
      SetTimer(TimerRead, kStartDelayMs);
      break;
    case VmsmRunWrite:
      SetTimer(TimerWrite, kStartDelayMs);
      break;
    case VmsmRunFactory:
      SetTimer(TimerFactory, kStartDelayMs);
      break;
    default:
      break;
  }
  return true;
}

void CVmsmProDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IdcStatus, m_status);
}

void CVmsmProDlg::OnTimer(int id) {
  KillTimer(id);
  // A timer that was due when the window ended starts nothing.
  if (IsEnded()) return;
  switch (id) {
    case TimerRead:
      ExecuteRun(VmsmRunRead);
      break;
    case TimerWrite:
      ExecuteRun(VmsmRunWrite);
      break;
    case TimerFactory:
      ExecuteRun(VmsmRunFactory);
      break;
    case TimerComplete:
      Complete();
      break;
    default:
      break;
  }
}

void CVmsmProDlg::ExecuteRun(int mode) {
  const std::unique_ptr<IVmsmRun> made = m_makeRun ? m_makeRun() : std::make_unique<CVmsmRun>(*m_vmsm);
  IVmsmRun& run = *made;
  run.SetStepCallback([this](int labelId, int count, int pauseMs) { Step(labelId, count, pauseMs); });
  m_run = &run;
  const bool completed = run.Execute(mode);
  m_run = nullptr;
  if (!completed) {
    if (m_cancelled == 0 && run.MessageId() != 0) m_message = Text(run.MessageId());
    EndDialog(IdCancel);
    return;
  }
  m_runCompleted = true;
  // A user who asked to stop is not kept waiting for the completion phase.
  if (m_cancelled != 0) {
    EndDialog(IdOk);
    return;
  }
  SetTimer(TimerComplete, run.CompletionDelayMs());
}

void CVmsmProDlg::ShowProgress(const QString& status) {
  if (auto* bar = Item<QProgressBar>(IdcProgress)) bar->setValue(m_progress);
  // Once the user asked to stop, the line says so until the run returns.
  m_status = m_cancelled != 0 ? Text(kStrStopping) : status;
  UpdateData(false);
}

void CVmsmProDlg::Step(int labelId, int count, int pauseMs) {
  m_progress = count;
  ShowProgress(Text(labelId) + " : " + QString::number(count) + " %");
  platform::SleepMs(pauseMs);
  PumpMessages();
}

void CVmsmProDlg::Complete() {
  // No event handling here: the bar only fills up.
  while (m_progress < 100) {
    ++m_progress;
    ShowProgress(Text(kStrCompleted) + "...: " + QString::number(m_progress) + " %");
    platform::SleepMs(kCompletionStepMs);
  }
  EndDialog(IdOk);
}

void CVmsmProDlg::OnCancel() {
  if (IsEnded()) return;
  // A write or factory run's result stands once it has completed: only the
  // wait for the completion phase is cut short. A read may still be left.
  if (m_runCompleted && m_mode != VmsmRunRead) {
    m_cancelled = 1;
    EndDialog(IdOk);
    return;
  }
  m_cancelled = 1;
  if (m_run == nullptr) {
    EndDialog(IdCancel);
    return;
  }
  // The run blocks inside its exchange: the window stays, says that it
  // stops, and ends when the run returns (ExecuteRun).
  m_run->Cancel();
  EnableItem(IdCancel, false);
  ShowProgress(m_status);
}
