#include "platform/Process.h"

#include <windows.h>

namespace platform {
namespace {

// The process's creation time (100 ns since 1601), 0 when not told.
std::uint64_t CreationTime(HANDLE process) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

ProcessIdentity CurrentProcess() {
  ProcessIdentity self;
  self.pid = static_cast<std::int64_t>(::GetCurrentProcessId());
  self.startTime = CreationTime(::GetCurrentProcess());
  return self;
}

bool IsProcessRunning(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(process.pid));
  if (h == nullptr) {
    // A process of another user may refuse to be opened: it still runs.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  // A process that ended but whose handle someone keeps still opens.
  const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  const bool same = process.startTime == 0 || CreationTime(h) == process.startTime;
  ::CloseHandle(h);
  return running && same;
}

}  // namespace platform
