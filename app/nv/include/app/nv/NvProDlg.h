#pragma once
#include <QString>
#include <memory>
#include <thread>

#include "foundation/XString.h"
#include "nvimage/NvRun.h"
#include "resources/Dialog.h"

class CCommonNv;

// Control ids of the NV progress window (template 135).
enum NvProgressControl : int {
  IdcNvProgressBar = 1005,
  IdcNvProgressGroup = 1072,
};

// The NV progress window: runs one operation of the NV image service
// (NvRunReadKeyCodes .. NvRunPrintImage) state by state on one-shot timers
// whose ids are the states, with a progress bar and a caption that names
// the step. Each state runs on a worker thread while the window goes on
// painting and answering keys, so that a printer that stops taking data
// cannot freeze it; the worker's counts and captions reach the window in
// order. Ends with IdOk after the finish step, or with IdCancel on the first
// failure, or when the user presses Escape or closes it and confirms that
// the work is to stop (a running state is then stopped within a second);
// after Cancel Message() is the text for the caller's message box. The
// window's methods are for the interface thread only.
class CNvProDlg : public CDialog {
 public:
  static constexpr int kTemplate = 135;

  // keyCode: the key of NvRunDeleteImage and NvRunPrintImage.
  CNvProDlg(CCommonNv& nv, int operation, const XStringA& keyCode = XStringA(), QWidget* parent = nullptr);
  ~CNvProDlg() override;

  // "Download process is stoped..." unless a step failed with its own text.
  QString Message() const;

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnCancel() override;

 private:
  void Arm(int state, int delayMs);
  void End(int result);
  // A state's worker has returned next.
  void StepDone(CNvRun::Next next);
  void JoinWorker();
  // Called on the worker: pass the count or caption to the window, in order.
  void ShowCount(int count, int pauseMs);
  void ShowCaption(const XStringA& prefix, int textId);

  CCommonNv& m_nv;
  int m_operation;
  XStringA m_keyCode;
  std::unique_ptr<CNvRun> m_run;  // made anew for every modal run
  int m_armed = NvRunEnded;       // the state whose timer is waiting
  int m_running = NvRunEnded;     // the state being run (set before its worker starts)
  std::thread m_worker;           // runs m_running; joined when it reports back
  bool m_userStopped = false;     // the user confirmed the stop: end with Cancel
};
