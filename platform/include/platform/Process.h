#pragma once
#include <cstdint>

namespace platform {

// A running process as another process can recognise it later: its id and
// the moment it started (the kernel's start time, in clock ticks since boot),
// so that a process id the system has given to a newer process is not taken
// for the old one.
struct ProcessIdentity {
  std::int64_t pid = 0;
  std::uint64_t startTime = 0;  // 0 when the system does not tell (Windows: its creation time)
};

// The calling process.
ProcessIdentity CurrentProcess();

// True while that process runs (a process that ended but was not yet
// collected by its parent counts as ended). A start time of 0 is not
// compared. Reads one small file of the process table; never blocks. Any
// thread.
bool IsProcessRunning(const ProcessIdentity& process);

}  // namespace platform
