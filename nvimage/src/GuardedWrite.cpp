#include "nvimage/GuardedWrite.h"

#include <algorithm>

#include "platform/Clock.h"

GuardedWrite::End GuardedWrite::Write(const std::uint8_t* bytes, int n, int* taken) const {
  int done = 0;
  End end = End::Taken;
  std::uint64_t progressAt = platform::TickCountMs();
  while (done < n) {
    if (stop != nullptr && stop->load()) {
      end = End::Stopped;
      break;
    }
    const std::uint64_t sliceStart = platform::TickCountMs();
    const int r = write ? write(bytes + done, n - done, sliceMs) : -1;
    const std::uint64_t now = platform::TickCountMs();
    if (r > 0) {
      done += std::min(r, n - done);
      progressAt = now;
      continue;
    }
    // A timed write that waited for room uses its whole slice; one that took
    // nothing and came back early was refused (a closed or vanished port).
    if (r < 0 || now - sliceStart < static_cast<std::uint64_t>(sliceMs) / 2) {
      end = End::Failed;
      break;
    }
    if (now - progressAt >= static_cast<std::uint64_t>(stallMs)) {
      end = End::Stalled;
      break;
    }
    if (waiting) waiting();
  }
  if (taken != nullptr) *taken = done;
  return end;
}
