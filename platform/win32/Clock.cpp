/*
 * Gives the local time and Unix seconds from the Win32 clock, converts Unix seconds to local time
 * through FILETIME, and wraps the millisecond tick count and Sleep.
 */
#include "platform/Clock.h"

#include <windows.h>

namespace platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::uint64_t kEpochIn100ns = 116444736000000000ULL;

LocalTime FromSystemTime(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace

LocalTime LocalTimeNow() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  return FromSystemTime(t);
}

LocalTime LocalTimeOf(std::int64_t epochSeconds) {
  // Seconds become 100 ns ticks counted from 1601. For example, 0 gives exactly kEpochIn100ns,
  // which converts to 1970-01-01 00:00 UTC before the time zone is applied.
  const std::uint64_t ticks = static_cast<std::uint64_t>(epochSeconds) * 10000000ULL + kEpochIn100ns;
  FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&utc, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    // Any failed conversion yields the epoch itself rather than an error.
    return {1970, 1, 1, 0, 0, 0, 0};
  }
  return FromSystemTime(local);
}

std::int64_t EpochSeconds() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Integer division drops the fraction of the current second.
  return static_cast<std::int64_t>((ticks - kEpochIn100ns) / 10000000ULL);
}

std::uint64_t TickCountMs() {
  return ::GetTickCount64();
}

void SleepMs(int ms) {
  // Sleep(0) gives up the rest of the time slice, as a yield does.
  ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

}  // namespace platform
