#pragma once
#include <algorithm>
#include <cstdint>

#include "classic/ClassicDev.h"
#include "platform/Deadline.h"
#include "platform/Device.h"

namespace classic {

// The longest wait of a write of length bytes.
inline platform::Deadline WriteDeadline(const ClassicTimeouts& t, int length) {
  const long long ms = static_cast<long long>(t.writeConstantMs) + static_cast<long long>(t.writeMultiplierMs) * length;
  return platform::Deadline::After(static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
}

// A read with the serial port's time-outs over any device of the contract:
// the count, 0 when nothing came in time, -1 when the device failed before
// a byte came.
inline int GatherRead(platform::Device& device, std::uint8_t* area, int length, const ClassicTimeouts& t) {
  if (length <= 0) return 0;
  const long long totalMs =
      static_cast<long long>(t.readConstantMs) + static_cast<long long>(t.readMultiplierMs) * length;
  const platform::Deadline total = platform::Deadline::After(static_cast<int>(std::min<long long>(totalMs, 1LL << 30)));
  int got = 0;
  while (got < length && !total.Expired()) {
    // The first byte may take the whole time; later ones only the interval.
    const platform::Deadline wait =
        got == 0 ? total : platform::Deadline::After(std::min(total.RemainingMs(), t.readIntervalMs));
    const int n = device.Read(area + got, length - got, wait);
    if (n < 0) return got > 0 ? got : -1;
    if (n == 0 && got > 0) break;
    got += n;
  }
  return got;
}

}  // namespace classic
