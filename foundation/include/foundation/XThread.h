#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/XString.h"

// A worker thread that runs RunOnce, then waits `interval` ms (cut short by
// Quit), until it is asked to stop.
//
// Suspend and Resume take effect between units of work: the worker waits on a
// condition until resumed (a thread cannot be frozen from outside portably).
// StopThread asks the worker to stop and joins it; it never kills a thread,
// because a thread killed while holding a lock would leave the lock held.
// Start, Quit, Join, Suspend, Resume and StopThread may be called from any
// thread other than the worker (Quit and Join from the worker are harmless).
class XThread {
 public:
  enum State : int { Idle = 0, Running = 1, Suspended = 2, Stopped = 3 };
  using Procedure = unsigned (*)(void*);

  XThread();
  virtual ~XThread();
  XThread(const XThread&) = delete;
  XThread& operator=(const XThread&) = delete;

  void Start();
  void Quit();
  void Join();
  void Suspend();
  void Resume();
  void StopThread();

  int GetState() const { return state_.load(); }
  bool IsTerminating() const { return m_bTerminateThread.load(); }
  void SetInterval(int ms) { interval_ = ms; }
  int GetInterval() const { return interval_; }
  void SetName(const XStringA& name) { name_ = name; }
  const XStringA& GetName() const { return name_; }
  // A procedure other than ThreadProc and its parameter (before Start).
  void SetProcedure(Procedure proc, void* param) {
    procedure_ = proc;
    parameter_ = param;
  }

  // The standard procedure: RunOnce until asked to stop.
  static unsigned ThreadProc(void* self);

 protected:
  // One unit of work. Long work must look at IsTerminating() now and then.
  virtual void RunOnce() = 0;
  // Waits up to ms for Quit; true when Quit came. For RunOnce's own pauses.
  bool WaitForStop(int ms);

  std::atomic<bool> m_bTerminateThread{false};

 private:
  void WaitWhileSuspended();
  void Finished();

  XStringA name_;
  std::atomic<int> state_{Idle};
  int interval_ = 0;
  Procedure procedure_ = nullptr;
  void* parameter_ = nullptr;

  std::mutex lock_;               // guards the fields below
  std::condition_variable wake_;  // stop event, resume and end of the worker
  bool stopSignal_ = false;       // the stop event
  bool finished_ = true;          // the worker has returned (or never ran)
  std::thread thread_;
  std::thread::id threadId_;
  std::mutex joinLock_;  // one joiner of thread_ at a time
};
