#pragma once
// What every POSIX device backend shares: one non-blocking descriptor, a
// cancel pipe that ends every wait at once, the lock that keeps the
// descriptor alive while calls use it, and how the last call ended. The
// serial, USB and parallel devices each hold one in their Impl.
#include <atomic>
#include <shared_mutex>
#include <string>

#include "IoErrno.h"
#include "platform/Deadline.h"
#include "platform/IoStatus.h"

namespace platform {

class DeviceCore {
 public:
  // Wait results besides the descriptor's revents (0: the deadline passed).
  static constexpr int kCancelled = -1;
  static constexpr int kPollFailed = -2;  // errno tells

  DeviceCore() = default;
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // Exclusive for opening and closing; shared while a call uses the
  // descriptor, so it is never closed under a running read or write.
  std::shared_mutex& Lock() const { return lock_; }

  // Opens path read-write, non-blocking, close-on-exec, not as the
  // controlling terminal. The descriptor, or -1 with the status set (an
  // empty path is NotFound without a system call). The caller checks the
  // descriptor, then hands it to Attach or closes it. Under the exclusive lock.
  int OpenNode(const std::string& path);
  // Takes an opened descriptor: makes the cancel pipe, clears the cancel and
  // the status. On failure the descriptor is closed. Under the exclusive lock.
  IoStatus Attach(int fd);
  // Closes the descriptor and the cancel pipe. Under the exclusive lock.
  void Detach();
  // Sets the cancel flag and wakes every wait. Takes the lock shared.
  void Cancel();

  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  bool Cancelled() const { return cancelled_.load(); }

  // Waits for events on the descriptor or a cancel, at most until the
  // deadline, restarting after signals: the descriptor's revents, 0 when the
  // deadline passed, kCancelled, or kPollFailed. Under the shared lock.
  int Wait(short events, const Deadline& deadline) const;
  // Waits ms milliseconds (bounded by the deadline) unless a cancel comes
  // first, for steps where the descriptor cannot be polled; false when
  // cancelled. Under the shared lock.
  bool Pause(int ms, const Deadline& deadline) const;

  // How the last call ended. Reads keep theirs apart, so that a writer
  // reads its own result while another thread reads.
  IoStatus Status() const { return status_.load(); }
  void SetStatus(IoStatus status) { status_.store(status); }
  IoStatus ReadStatus() const { return readStatus_.load(); }
  void SetReadStatus(IoStatus status) { readStatus_.store(status); }
  // Record a failure; return -1 for the caller to return.
  int Fail(IoStatus status);
  int FailErrno(int error);
  int FailRead(IoStatus status);
  int FailReadErrno(int error);
  // A write that failed after done bytes went: the failure recorded; done,
  // or -1 when nothing went.
  int FailWrite(IoStatus status, int done) {
    Fail(status);
    return done > 0 ? done : -1;
  }
  int FailWriteErrno(int error, int done) { return FailWrite(StatusFromErrno(error), done); }
  // A write that stopped waiting for room: Ok when all n bytes went, else
  // Cancelled or TimedOut as the cancel flag says; returns done.
  int EndWrite(int done, int n) {
    SetStatus(done == n ? IoStatus{} : StatusOf(Cancelled() ? IoResult::Cancelled : IoResult::TimedOut));
    return done;
  }

 private:
  mutable std::shared_mutex lock_;
  int fd_ = -1;                   // guarded by lock_
  int cancelPipe_[2] = {-1, -1};  // guarded by lock_; readable once cancelled
  std::atomic<bool> cancelled_{false};
  std::atomic<IoStatus> status_{IoStatus{}};
  std::atomic<IoStatus> readStatus_{IoStatus{}};
};

}  // namespace platform
