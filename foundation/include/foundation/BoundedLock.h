#pragma once
#include <mutex>

// Waits for a mutex at most timeoutMs (10000 ms by default). When the wait
// runs out, the caller goes on without the lock, as the rest of the system
// expects, and a fatal trace line records the time-out; the lock is released
// on destruction only when it was really taken.
class BoundedLock {
 public:
  static constexpr int kDefaultTimeoutMs = 10000;
  explicit BoundedLock(std::timed_mutex& m, int timeoutMs = kDefaultTimeoutMs, const char* who = nullptr);
  ~BoundedLock();
  BoundedLock(const BoundedLock&) = delete;
  BoundedLock& operator=(const BoundedLock&) = delete;
  bool Owns() const { return owns_; }

 private:
  std::timed_mutex& m_;
  bool owns_;
};
