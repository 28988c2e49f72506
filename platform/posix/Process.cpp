#include "platform/Process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

struct StatFields {
  bool found = false;
  char state = '?';
  std::uint64_t startTime = 0;
};

// State and start time from /proc/<pid>/stat. The command name (field 2) may
// hold blanks and parentheses, so the fields are counted after its last ')'.
StatFields ReadStat(std::int64_t pid) {
  StatFields fields;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return fields;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  // Field 3 is the state, field 22 the start time.
  for (int n = 3; n <= 22 && rest >> field; ++n) {
    if (n == 3) fields.state = field.empty() ? '?' : field[0];
    if (n == 22) fields.startTime = std::strtoull(field.c_str(), nullptr, 10);
  }
  fields.found = true;
  return fields;
}

}  // namespace

ProcessIdentity CurrentProcess() {
  ProcessIdentity self;
  self.pid = static_cast<std::int64_t>(::getpid());
  self.startTime = ReadStat(self.pid).startTime;
  return self;
}

bool IsProcessRunning(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  const StatFields fields = ReadStat(process.pid);
  if (!fields.found) {
    // Without a process table, only the id can be asked after.
    if (::access("/proc/self/stat", R_OK) == 0) return false;
    return ::kill(static_cast<pid_t>(process.pid), 0) == 0 || errno == EPERM;
  }
  // 'Z': ended, not yet collected; 'X': being removed.
  if (fields.state == 'Z' || fields.state == 'X') return false;
  return process.startTime == 0 || fields.startTime == process.startTime;
}

}  // namespace platform
