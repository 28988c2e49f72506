/*
 * Scoped lock on a std::mutex. It tries at once, then up to kYieldTries times with yields, then
 * every 1 ms until timeoutMs. On timeout it traces a fatal error and goes on without the lock; the
 * destructor unlocks only a lock that it owns.
 */
#include "port/PortLock.h"

#include <thread>

#include "foundation/TraceLog.h"
#include "platform/Clock.h"

namespace {
constexpr int kYieldTries = 200;
}  // namespace

PortLock::PortLock(std::mutex& m, int timeoutMs, const char* who) : m_(m), owns_(m.try_lock()) {
  if (owns_) return;
  for (int i = 0; i < kYieldTries && !owns_; ++i) {
    std::this_thread::yield();
    owns_ = m_.try_lock();
  }
  const std::uint64_t start = platform::TickCountMs();
  while (!owns_ && platform::TickCountMs() - start < static_cast<std::uint64_t>(timeoutMs)) {
    platform::SleepMs(1);
    owns_ = m_.try_lock();
  }
  if (!owns_) TRV_FATAL(who ? who : "PortLock", "lock wait of %d ms timed out", timeoutMs);
}

PortLock::~PortLock() {
  if (owns_) m_.unlock();
}
