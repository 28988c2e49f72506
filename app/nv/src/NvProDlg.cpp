#include "app/nv/NvProDlg.h"

#include <QGroupBox>
#include <QProgressBar>
#include <algorithm>

#include "NvProDlgTesting.h"
#include "app/TextCodec.h"
#include "nvimage/CommonNv.h"
#include "platform/Clock.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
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

CNvProDlg::~CNvProDlg() = default;

bool CNvProDlg::OnInitDialog() {
  CDialog::OnInitDialog();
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
  if (IsEnded() || !m_run) return;
  m_running = id;
  const CNvRun::Next next = m_run->Step(id);
  m_running = NvRunEnded;
  if (m_run->Ended()) {
    End(m_run->Succeeded() ? IdOk : IdCancel);
    return;
  }
  Arm(next.state, next.delayMs);
}

void CNvProDlg::OnCancel() {
  End(IdCancel);
}

void CNvProDlg::End(int result) {
  // A timer left waiting would go on with the run behind the caller's back.
  if (m_armed != NvRunEnded) KillTimer(m_armed);
  m_armed = NvRunEnded;
  EndDialog(result);
}

void CNvProDlg::ShowCount(int count, int pauseMs) {
  if (auto* bar = Item<QProgressBar>(IdcNvProgressBar)) {
    bar->setValue(std::min(count, 100));
    bar->repaint();
  }
  if (Observer()) Observer()(m_running, GetDlgItemText(IdcNvProgressGroup), count);
  platform::SleepMs(pauseMs);
}

void CNvProDlg::ShowCaption(const XStringA& prefix, int textId) {
  SetDlgItemText(IdcNvProgressGroup, ToQString(prefix) + CResourceSource::LoadString(textId));
  if (QWidget* group = GetDlgItem(IdcNvProgressGroup)) group->repaint();
}
