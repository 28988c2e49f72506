/*
 * Reads the wall clock as local calendar time or epoch seconds, reads the monotonic clock as
 * milliseconds, and sleeps. Wall time jumps when the clock is set; TickCountMs does not, so
 * intervals belong on it.
 */
#include "platform/Clock.h"

#include <sched.h>
#include <sys/time.h>
#include <time.h>

namespace platform {

namespace {
LocalTime FromTm(const struct tm& t, int ms) {
  // struct tm counts years from 1900 and months from 0, so both are shifted to calendar values.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms};
}
}  // namespace

LocalTime LocalTimeNow() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t {};
  localtime_r(&ts.tv_sec, &t);
  return FromTm(t, static_cast<int>(ts.tv_nsec / 1000000));
}

LocalTime LocalTimeOf(std::int64_t epochSeconds) {
  time_t s = static_cast<time_t>(epochSeconds);
  struct tm t {};
  localtime_r(&s, &t);
  return FromTm(t, 0);
}

std::int64_t EpochSeconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

std::uint64_t TickCountMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void SleepMs(int ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  struct timespec req {
    // For example, 1500 ms becomes 1 s and 500000000 ns.
    ms / 1000, (ms % 1000) * 1000000L
  };
  struct timespec rem {};
  // Sleep the whole interval even when a signal interrupts it.
  while (nanosleep(&req, &rem) != 0) req = rem;
}

}  // namespace platform
