#include "app/nv/NvProDlg.h"

#include <QGroupBox>
#include <QMetaObject>
#include <QProgressBar>
#include <algorithm>

#include "NvProDlgTesting.h"
#include "nvimage/CommonNv.h"
#include "platform/Clock.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/TextCodec.h"
#include "resources/UserPrompt.h"

namespace {

detail::NvProgressObserver& Observer() {
  static detail::NvProgressObserver observer;
  return observer;
}

}  // namespace

void detail::SetNvProgressObserver(NvProgressObserver observer) {
  Observer() = std::move(observer);
}

CNvProDlg::CNvProDlg(CCommonNv& nv, int operation, const XStringA& keyCode, QWidget* parent)
    : CDialog(kTemplate, parent), m_nv(nv), m_operation(operation), m_keyCode(keyCode) {}

CNvProDlg::~CNvProDlg() {
  // A window ended from outside while a state runs: the state is stopped
  // (within a second) before the window's fields go.
  if (m_worker.joinable()) m_nv.m_stopRequested = true;
  JoinWorker();
}

void CNvProDlg::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

bool CNvProDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_nv.m_stopRequested = false;
  m_userStopped = false;
  if (auto* bar = Item<QProgressBar>(IdcNvProgressBar)) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  m_run = std::make_unique<CNvRun>(m_nv, m_operation, m_keyCode);
  m_run->SetStepCallback([this](int count, int pauseMs) { ShowCount(count, pauseMs); });
  m_run->SetCaptionCallback([this](const XStringA& prefix, int textId) { ShowCaption(prefix, textId); });
  Arm(NvRunConnect, CNvRun::kStateDelayMs);
  return true;
}

QString CNvProDlg::Message() const {
  if (m_userStopped) return CResourceSource::LoadString(kStrDownloadStopped);
  return CResourceSource::LoadString(m_run ? m_run->MessageId() : kStrDownloadStopped);
}

void CNvProDlg::Arm(int state, int delayMs) {
  m_armed = state;
  SetTimer(state, delayMs);
}

void CNvProDlg::OnTimer(int id) {
  // Every state's timer fires once.
  KillTimer(id);
  if (id == m_armed) m_armed = NvRunEnded;
  if (IsEnded() || !m_run || m_running != NvRunEnded) return;
  m_running = id;
  m_worker = std::thread([this, id] {
    const CNvRun::Next next = m_run->Step(id);
    QMetaObject::invokeMethod(
        this, [this, next] { StepDone(next); }, Qt::QueuedConnection);
  });
}

void CNvProDlg::StepDone(CNvRun::Next next) {
  JoinWorker();
  m_running = NvRunEnded;
  if (IsEnded()) return;
  if (m_userStopped) {
    End(IdCancel);
    return;
  }
  if (m_run->Ended()) {
    End(m_run->Succeeded() ? IdOk : IdCancel);
    return;
  }
  Arm(next.state, next.delayMs);
}

void CNvProDlg::OnCancel() {
  if (IsEnded() || m_userStopped) return;
  // The printer may be half way through a command: stop only when the user
  // says so. The run goes on while the question is shown.
  const int answer = MessageBox(CResourceSource::LoadString(kStrStopAsk), CResourceSource::LoadString(kStrNvTitle),
                                MbYesNo | MbIconQuestion);
  if (answer != IdYes || IsEnded()) return;
  m_userStopped = true;
  if (m_running != NvRunEnded) {
    // The state's writes give up within a quarter second; StepDone ends the window.
    m_nv.m_stopRequested = true;
    return;
  }
  End(IdCancel);
}

void CNvProDlg::End(int result) {
  // A timer left waiting would go on with the run behind the caller's back.
  if (m_armed != NvRunEnded) KillTimer(m_armed);
  m_armed = NvRunEnded;
  EndDialog(result);
}

void CNvProDlg::ShowCount(int count, int pauseMs) {
  const int state = m_running;
  QMetaObject::invokeMethod(
      this,
      [this, state, count] {
        if (auto* bar = Item<QProgressBar>(IdcNvProgressBar)) bar->setValue(std::min(count, 100));
        if (Observer()) Observer()(state, GetDlgItemText(IdcNvProgressGroup), count);
      },
      Qt::QueuedConnection);
  platform::SleepMs(pauseMs);
}

void CNvProDlg::ShowCaption(const XStringA& prefix, int textId) {
  QMetaObject::invokeMethod(
      this,
      [this, prefix, textId] {
        SetDlgItemText(IdcNvProgressGroup, ToQString(prefix) + CResourceSource::LoadString(textId));
      },
      Qt::QueuedConnection);
}
