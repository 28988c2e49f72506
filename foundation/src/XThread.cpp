#include "foundation/XThread.h"

#include <chrono>

XThread::XThread() = default;

XThread::~XThread() {
  // A worker must not outlive its object. Derived classes stop their worker
  // in their own destructor, before RunOnce stops being theirs.
  Quit();
  Join();
}

void XThread::Start() {
  std::thread old;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!finished_) return;  // already running
    old = std::move(thread_);
  }
  if (old.joinable()) old.join();  // the previous run has returned; reap it

  std::lock_guard<std::mutex> g(lock_);
  stopSignal_ = false;
  m_bTerminateThread = false;
  if (procedure_ == nullptr) {
    procedure_ = &XThread::ThreadProc;
    parameter_ = this;
  }
  state_ = Running;
  finished_ = false;
  Procedure proc = procedure_;
  void* param = parameter_;
  try {
    thread_ = std::thread([this, proc, param] {
      proc(param);
      Finished();
    });
    threadId_ = thread_.get_id();
  } catch (const std::system_error&) {
    // No thread could be made: nothing is kept, the object stays startable.
    finished_ = true;
    state_ = Stopped;
  }
}

void XThread::Finished() {
  std::lock_guard<std::mutex> g(lock_);
  finished_ = true;
  wake_.notify_all();
}

void XThread::Quit() {
  std::lock_guard<std::mutex> g(lock_);
  if (state_ == Suspended) state_ = Running;
  m_bTerminateThread = true;
  stopSignal_ = true;
  wake_.notify_all();
}

void XThread::Join() {
  std::unique_lock<std::mutex> g(lock_);
  if (!thread_.joinable() || std::this_thread::get_id() == threadId_) return;
  wake_.wait(g, [this] { return finished_; });
  g.unlock();
  // Several callers may wait; the first one through reaps the thread.
  std::lock_guard<std::mutex> j(joinLock_);
  std::thread t;
  {
    std::lock_guard<std::mutex> g2(lock_);
    if (finished_ && thread_.joinable()) t = std::move(thread_);
  }
  if (t.joinable()) t.join();
}

void XThread::Suspend() {
  std::lock_guard<std::mutex> g(lock_);
  if (thread_.joinable() && !finished_ && state_ != Suspended) state_ = Suspended;
}

void XThread::Resume() {
  std::lock_guard<std::mutex> g(lock_);
  if (thread_.joinable() && state_ != Running && state_ != Stopped) {
    state_ = Running;
    wake_.notify_all();
  }
}

void XThread::StopThread() {
  // Ask the worker to stop at its next check and wait for it: a thread is
  // never killed, so whatever it holds is released by the worker itself.
  Quit();
  Join();
  std::lock_guard<std::mutex> g(lock_);
  procedure_ = nullptr;
  parameter_ = nullptr;
  state_ = Stopped;
}

bool XThread::WaitForStop(int ms) {
  std::unique_lock<std::mutex> g(lock_);
  // No wait at all for 0: a timed wait that has already expired still
  // puts the thread to sleep and wakes it, once per iteration of a worker
  // without a pause of its own.
  if (ms > 0) wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stopSignal_; });
  return stopSignal_;
}

void XThread::WaitWhileSuspended() {
  std::unique_lock<std::mutex> g(lock_);
  wake_.wait(g, [this] { return state_ != Suspended || m_bTerminateThread.load(); });
}

unsigned XThread::ThreadProc(void* self) {
  auto* t = static_cast<XThread*>(self);
  while (!t->m_bTerminateThread) {
    t->WaitWhileSuspended();
    if (t->m_bTerminateThread) break;
    t->RunOnce();
    if (t->WaitForStop(t->interval_)) break;
  }
  std::lock_guard<std::mutex> g(t->lock_);
  if (t->state_ != Stopped) {
    t->state_ = Stopped;
    t->procedure_ = nullptr;
    t->parameter_ = nullptr;
  }
  return 0;
}
