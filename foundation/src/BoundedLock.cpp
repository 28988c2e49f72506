#include "foundation/BoundedLock.h"

#include <chrono>

#include "foundation/TraceLog.h"

// The deadline is taken on the system clock: that wait maps onto
// pthread_mutex_timedlock, which the thread sanitizer follows, while the
// steady-clock wait of try_lock_for is invisible to it and gives false
// reports.
BoundedLock::BoundedLock(std::timed_mutex& m, int timeoutMs, const char* who)
    : m_(m), owns_(m.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs))) {
  if (!owns_) TRV_FATAL(who ? who : "BoundedLock", "lock wait of %d ms timed out", timeoutMs);
}

BoundedLock::~BoundedLock() {
  if (owns_) m_.unlock();
}
