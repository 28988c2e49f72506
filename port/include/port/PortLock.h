#pragma once
#include <mutex>

// Holds a port's queue lock for a scope, waiting for it at most timeoutMs
// (10000 ms by default). When the wait runs out the caller goes on without
// the lock, as the rest of the system does, and a fatal trace line records
// it; the lock is released on destruction only when it was really taken.
//
// It waits by retrying try_lock (yielding, then 1 ms sleeps) rather than with
// a timed mutex: the thread sanitizer of our toolchain cannot follow timed
// mutex waits and would report every unlock after one as a misuse. The lock
// is held only for short queue copies, so a retry is rarely needed.
class PortLock {
 public:
  static constexpr int kDefaultTimeoutMs = 10000;
  explicit PortLock(std::mutex& m, int timeoutMs = kDefaultTimeoutMs, const char* who = nullptr);
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  bool Owns() const { return owns_; }

 private:
  std::mutex& m_;
  bool owns_;
};
