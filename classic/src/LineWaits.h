#pragma once
#include <algorithm>
#include <cstdint>

#include "ClassicLine.h"
#include "platform/Clock.h"

namespace classic {

// Longest wait of a write of length bytes.
inline int WriteLimitMs(const LineTimeouts& t, int length) {
  const long long ms = static_cast<long long>(t.writeConstantMs) + static_cast<long long>(t.writeMultiplierMs) * length;
  return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

// A read with the time-outs of a serial port: waits for the first byte at
// most constant + multiplier x length ms, then takes bytes while they keep
// coming no more than interval ms apart, until length bytes or the total
// time are reached. readSome(at, n, waitMs) reads what comes within waitMs:
// a count, 0 for none, -1 on failure.
template <typename ReadSome>
int GatherRead(std::uint8_t* area, int length, const LineTimeouts& t, ReadSome readSome) {
  if (length <= 0) return 0;
  const std::uint64_t start = platform::TickCountMs();
  const std::uint64_t total = static_cast<std::uint64_t>(t.readConstantMs) +
                              static_cast<std::uint64_t>(t.readMultiplierMs) * static_cast<std::uint64_t>(length);
  int got = 0;
  while (got < length) {
    const std::uint64_t elapsed = platform::TickCountMs() - start;
    if (elapsed >= total) break;
    const int left = static_cast<int>(total - elapsed);
    const int wait = got == 0 ? left : std::min(left, t.readIntervalMs);
    const int n = readSome(area + got, length - got, wait);
    if (n < 0) return got > 0 ? got : -1;
    if (n == 0) {
      if (got > 0) break;  // the interval passed after the last byte
      continue;
    }
    got += n;
  }
  return got;
}

}  // namespace classic
