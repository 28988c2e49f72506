#pragma once
#include <cstdint>

namespace platform {

// How a device operation ended: the one failure vocabulary of device I/O
// below the ports. The backend translates its system errors into these once,
// where the call failed; callers decide on the result and log the system
// error beside it.
enum class IoResult : std::uint8_t {
  Ok,         // done (a read may have found nothing within its time)
  TimedOut,   // the deadline passed before every byte was taken
  Cancelled,  // Cancel or Close ended the wait
  Gone,       // the device was unplugged or hung up, or is not open
  Busy,       // another program holds the device
  Denied,     // the user lacks the rights
  NotFound,   // no device of that name
  Failed,     // any other failure (the system error tells)
};

// A short name for log lines ("ok", "timed out", "cancelled", "gone",
// "busy", "denied", "not found", "failed"); "unknown" outside the enumeration.
const char* IoResultName(IoResult result);

// A result with the system's own error number beside it (0 when no system
// call failed). True in a condition when the operation succeeded. Aligned to
// its size so that a std::atomic of it is lock-free with every compiler.
struct [[nodiscard]] alignas(8) IoStatus {
  IoResult result = IoResult::Ok;
  int systemError = 0;

  bool Ok() const { return result == IoResult::Ok; }
  explicit operator bool() const { return Ok(); }
};

// The status a result stands for when no system call failed (an empty device
// name is NotFound with the system's "no such file" number): the one place
// the port layer gets the numbers it logs for failures it finds itself.
IoStatus StatusOf(IoResult result);

}  // namespace platform
