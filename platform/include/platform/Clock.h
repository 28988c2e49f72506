#pragma once
#include <cstdint>

namespace platform {

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

// Local wall-clock time of now, to the millisecond. Never blocks.
LocalTime LocalTimeNow();

// Local time of a moment given in seconds since the epoch.
LocalTime LocalTimeOf(std::int64_t epochSeconds);

// Seconds since the epoch (wall clock).
std::int64_t EpochSeconds();

// Milliseconds from a monotonic clock: for time-outs, never for dates.
std::uint64_t TickCountMs();

// Sleeps the calling thread for ms milliseconds (0 yields).
void SleepMs(int ms);

}  // namespace platform
