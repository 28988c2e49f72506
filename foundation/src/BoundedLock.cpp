#include "foundation/BoundedLock.h"

#include <chrono>

#include "foundation/TraceLog.h"

BoundedLock::BoundedLock(std::timed_mutex& m, int timeoutMs, const char* who)
    : m_(m), owns_(m.try_lock_for(std::chrono::milliseconds(timeoutMs))) {
  if (!owns_) TRV_FATAL(who ? who : "BoundedLock", "lock wait of %d ms timed out", timeoutMs);
}

BoundedLock::~BoundedLock() {
  if (owns_) m_.unlock();
}
