#pragma once
#include <cstdint>

namespace platform {

// The end of a bounded wait on the monotonic clock (TickCountMs). Every wait
// of the core is given one and asks it how long it may still wait, so a wait
// made of several steps never runs past its bound. Cheap to copy; safe to
// read from any thread.
class Deadline {
 public:
  // Ends ms milliseconds from now; 0 or less has already passed.
  static Deadline After(int ms);

  // True once the end has come.
  bool Expired() const;
  // Milliseconds left, 0 once expired (at most the span it was made with).
  int RemainingMs() const;
  // Milliseconds since it was made.
  int ElapsedMs() const;

 private:
  Deadline(std::uint64_t startMs, std::uint64_t endMs) : startMs_(startMs), endMs_(endMs) {}

  std::uint64_t startMs_;
  std::uint64_t endMs_;
};

}  // namespace platform
