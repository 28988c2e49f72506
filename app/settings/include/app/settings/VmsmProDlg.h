#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "resources/Dialog.h"

class CCommonVmsm;
class IVmsmRun;

// The settings progress window (template 136): runs one read, write or
// factory run of the engine from a one-shot timer, shows its progress in a
// bar and a status line, then fills the bar and ends with OK. The first
// failure ends it with Cancel and leaves the message text for the caller
// (the window shows none). Cancel, Escape and the close box while a run
// executes: the run goes on with its steps until it fails or ends (commands
// already sent are not undone) and records no message; the window says
// "Stopping..." meanwhile and ends when the run returns, with Cancel, or
// with OK for a write or factory run that had sent its last command (the
// printer holds the new state). At other times Cancel ends the window at
// once (OK once a write or factory run completed). Each progress step
// handles the events waiting, so the window paints and Cancel acts while the
// run blocks in its exchanges. Interface thread only.
class CVmsmProDlg : public CDialog {
 public:
  static constexpr int kTemplate = 136;
  enum Control : int {
    IdcProgress = 1020,
    IdcStatus = 1021,
  };
  // Timer ids: the run of each mode, then the completion phase.
  enum Timer : int {
    TimerRead = 1000,
    TimerWrite = 2000,
    TimerFactory = 3000,
    TimerComplete = 9999,
  };
  static constexpr int kStartDelayMs = 100;
  static constexpr int kCompletionStepMs = 2;

  explicit CVmsmProDlg(QWidget* parent = nullptr);

  int m_progress = 0;  // 0 to 100, the bar's position
  QString m_message;   // the failure message for the caller; empty otherwise
  int m_mode = 0;      // VmsmRunMode: 0 none, 1 read, 2 write, 3 factory
  CCommonVmsm* m_vmsm = nullptr;
  // Makes the run; empty: the main program's run of m_vmsm (CVmsmRun).
  std::function<std::unique_ptr<IVmsmRun>()> m_makeRun;
  QString m_status;  // the status line (control 1021)
  int m_cancelled = 0;

  // True while a run executes inside the timer event.
  bool IsRunning() const { return m_run != nullptr; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnTimer(int id) override;
  void OnCancel() override;

 private:
  void ExecuteRun(int mode);
  void Step(int labelId, int count, int pauseMs);
  void Complete();
  void ShowProgress(const QString& status);

  IVmsmRun* m_run = nullptr;    // the run that executes now
  bool m_runCompleted = false;  // the run ended as completed; the completion phase is due
};
