#pragma once
// What every Windows device backend shares: one handle opened for
// overlapped I/O, a cancel event that ends every wait at once, the lock that
// keeps the handle alive while calls use it, and how the last call ended.
// The serial, USB and parallel devices each hold one in their Impl.
#include <atomic>
#include <shared_mutex>
#include <string>

#include "platform/Deadline.h"
#include "platform/IoStatus.h"

namespace platform {

class DeviceCore {
 public:
  // How one overlapped transfer ended: the bytes moved (also those moved
  // before a cancel or the deadline) and the error, 0 when it completed.
  struct Transfer {
    int count = 0;
    unsigned long error = 0;
    bool cancelled = false;  // Cancel or Close ended it
    bool timedOut = false;   // the deadline ended it
  };

  DeviceCore() = default;
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // Exclusive for opening and closing; shared while a call uses the handle,
  // so it is never closed under a running read or write.
  std::shared_mutex& Lock() const { return lock_; }

  // Opens a device name (\\.\COM3, a device interface path) for reading and
  // writing, overlapped, shared with nobody. True when open; otherwise the
  // status is set (an empty name is NotFound without a system call). Under
  // the exclusive lock.
  bool OpenPath(const std::string& path);
  // Closes the handle. Under the exclusive lock.
  void Detach();
  // Sets the cancel flag, wakes every wait and cancels the transfers under
  // way. Takes the lock shared.
  void Cancel();

  void* Handle() const { return handle_; }
  bool IsOpen() const { return handle_ != nullptr; }
  bool Cancelled() const { return cancelled_.load(); }

  // Reads or writes with one overlapped transfer, waiting at most until the
  // deadline or a cancel; a transfer still under way then is cancelled and
  // what it moved is counted. Under the shared lock.
  Transfer Read(void* buffer, int n, const Deadline& deadline) const;
  Transfer Write(const void* bytes, int n, const Deadline& deadline) const;
  // Waits ms milliseconds (bounded by the deadline) unless a cancel comes
  // first; false when cancelled. Under the shared lock.
  bool Pause(int ms, const Deadline& deadline) const;

  // How the last call ended. Reads keep theirs apart, so that a writer
  // reads its own result while another thread reads.
  IoStatus Status() const { return status_.load(); }
  void SetStatus(IoStatus status) { status_.store(status); }
  IoStatus ReadStatus() const { return readStatus_.load(); }
  void SetReadStatus(IoStatus status) { readStatus_.store(status); }
  // Record a failure; return -1 for the caller to return.
  int Fail(IoStatus status);
  int FailError(unsigned long error);
  int FailRead(IoStatus status);
  int FailReadError(unsigned long error);
  // A write that stopped: Ok when all n bytes went, else Cancelled or
  // TimedOut as the cancel flag says; returns done.
  int EndWrite(int done, int n) {
    SetStatus(done == n ? IoStatus{} : StatusOf(Cancelled() ? IoResult::Cancelled : IoResult::TimedOut));
    return done;
  }

 private:
  Transfer Run(bool write, void* buffer, int n, const Deadline& deadline) const;

  mutable std::shared_mutex lock_;
  void* handle_ = nullptr;       // guarded by lock_; the open HANDLE or null
  void* cancelEvent_ = nullptr;  // manual-reset event, set once cancelled
  std::atomic<bool> cancelled_{false};
  std::atomic<IoStatus> status_{IoStatus{}};
  std::atomic<IoStatus> readStatus_{IoStatus{}};
};

}  // namespace platform
