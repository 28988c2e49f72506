#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

// Writing to a printer that may stop taking data. The bytes go out through
// a timed write in slices of at most sliceMs, so that a stop asked for from
// another thread is seen within one slice; the write gives up once the
// printer has taken nothing for stallMs (the port layer's own limit for a
// write without progress). Blocks the calling thread (a worker, never a
// window's) for at most stallMs after the last byte taken, or one slice
// after the stop.
struct GuardedWrite {
  static constexpr int kSliceMs = 250;
  static constexpr int kStallMs = 10000;

  enum class End {
    Taken,    // every byte was taken
    Stalled,  // nothing was taken for stallMs
    Failed,   // the link refused the bytes at once (closed, gone)
    Stopped,  // stop was raised
  };

  // Writes up to n bytes, waiting at most timeoutMs for room; returns the
  // bytes taken.
  std::function<int(const std::uint8_t* bytes, int n, int timeoutMs)> write;
  // Raised by another thread to end the write; may be null.
  const std::atomic<bool>* stop = nullptr;
  // Called after each slice in which the printer took nothing; may be null.
  // A write on a window's thread lets the window paint here.
  std::function<void()> waiting;
  int sliceMs = kSliceMs;
  int stallMs = kStallMs;

  // Writes all n bytes; taken (when not null) receives how many went out.
  End Write(const std::uint8_t* bytes, int n, int* taken = nullptr) const;
};
