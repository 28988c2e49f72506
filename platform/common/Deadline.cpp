/*
 * Records the monotonic tick count at creation as the start, plus the span as the end; every query
 * compares the current tick with these and clamps the result into int range.
 */
#include "platform/Deadline.h"

#include <algorithm>
#include <climits>

#include "platform/Clock.h"

namespace platform {

Deadline Deadline::After(int ms) {
  const std::uint64_t now = TickCountMs();
  // A negative span counts as 0, so the end equals now and Expired is true at once.
  return Deadline(now, now + static_cast<std::uint64_t>(std::max(ms, 0)));
}

bool Deadline::Expired() const {
  return TickCountMs() >= endMs_;
}

int Deadline::RemainingMs() const {
  const std::uint64_t now = TickCountMs();
  if (now >= endMs_) return 0;
  // Clamps to INT_MAX, which only matters when more than about 24 days are left.
  return static_cast<int>(std::min<std::uint64_t>(endMs_ - now, INT_MAX));
}

int Deadline::ElapsedMs() const {
  return static_cast<int>(std::min<std::uint64_t>(TickCountMs() - startMs_, INT_MAX));
}

}  // namespace platform
