#pragma once
#include <cstdint>

// When an idle link's probe (a single zero byte) may go out: at most once
// per interval, never while a caller's write runs, and never within an
// interval of the caller's last bytes, so that a probe cannot land in the
// pauses of a transfer written piece by piece. Times are milliseconds of
// the monotonic tick count. One thread asks (the read thread).
class ProbeSchedule {
 public:
  explicit ProbeSchedule(int intervalMs) : intervalMs_(intervalMs) {}

  int IntervalMs() const { return intervalMs_; }
  void SetIntervalMs(int intervalMs) { intervalMs_ = intervalMs; }
  // Forgets the last probe (a new connection).
  void Reset() { lastProbeMs_ = 0; }
  // True when bytes written at lastWriteMs keep a probe back at nowMs.
  [[nodiscard]] bool WriteTooRecent(std::uint64_t nowMs, std::uint64_t lastWriteMs) const {
    return Elapsed(nowMs, lastWriteMs) < intervalMs_;
  }
  // True when a probe slot is due at nowMs; the slot is then used up,
  // whether or not the caller can send the probe.
  [[nodiscard]] bool TakeSlot(std::uint64_t nowMs, bool writing, std::uint64_t lastWriteMs) {
    if (writing || Elapsed(nowMs, lastProbeMs_) < intervalMs_ || WriteTooRecent(nowMs, lastWriteMs)) return false;
    lastProbeMs_ = nowMs;
    return true;
  }

 private:
  static std::int64_t Elapsed(std::uint64_t nowMs, std::uint64_t sinceMs) {
    return static_cast<std::int64_t>(nowMs - sinceMs);
  }

  int intervalMs_;
  std::uint64_t lastProbeMs_ = 0;
};
