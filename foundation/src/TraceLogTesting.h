#pragma once
#include <cstdint>

// Not part of the trace log's interface: lets tests move the clock that names
// the log files and drives their rotation.
namespace detail {

// Shifts that clock by seconds (0: the real time again).
void SetTraceClockOffset(std::int64_t seconds);

}  // namespace detail
