#pragma once
#include <cstdint>

// Not part of the platform interface: the line printer driver's status query
// and its translation, replaceable because no machine that runs the tests has
// parallel hardware.
namespace platform::detail {

// Reads the driver's status lines of an open descriptor into bits (the
// LPGETSTATUS layout); 0, or the errno of the failure.
using LpStatusReader = int (*)(int fd, int& bits);

// Makes ParallelDevice::QueryStatus use reader (nullptr: the driver again).
void SetLpStatusReader(LpStatusReader reader);

// The status byte for the driver's status lines (docs/parallel-port.md).
std::uint8_t StatusByteFromLpBits(int bits);

}  // namespace platform::detail
