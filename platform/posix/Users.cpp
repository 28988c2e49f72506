/*
 * Answers whether the process has administrator rights and runs a program to its end.
 * IsAdministrator uses a test answer when one is set; otherwise an effective root user, or
 * membership of the sudo, wheel or admin group, counts as administrator. RunProgramAndWait spawns
 * the program with posix_spawn and blocks until waitpid reaps it.
 */
#include "platform/Users.h"

#include <errno.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Users_p.h"

extern char** environ;

namespace platform {
namespace {
// Atomic and read on every IsAdministrator call, so a test may change the answer while other
// threads ask.
std::atomic<int> administratorAnswer{-1};  // -1: ask the system
}  // namespace

namespace detail {
void SetAdministratorForTest(int answer) {
  administratorAnswer.store(answer);
}
}  // namespace detail

bool IsAdministrator() {
  const int answer = administratorAnswer.load();
  if (answer >= 0) return answer == 1;
  if (geteuid() == 0) return true;
  // The first call with size 0 only counts the supplementary groups. The effective group is
  // compared on its own below, since this list may leave it out.
  int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  n = getgroups(n, groups.data());
  for (const char* name : {"sudo", "wheel", "admin"}) {
    struct group* g = getgrnam(name);
    if (g == nullptr) continue;
    if (getegid() == g->gr_gid) return true;
    for (int i = 0; i < n; ++i)
      if (groups[static_cast<std::size_t>(i)] == g->gr_gid) return true;
  }
  return false;
}

int RunProgramAndWait(const std::string& folder, const std::string& program, const std::vector<std::string>& args) {
  std::string path = program;
  if (!folder.empty() && !program.empty() && program[0] != '/') path = folder + "/" + program;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;

  int status = 0;
  // A wait interrupted by a signal is retried. The result is the posix_spawn error code or
  // waitpid's errno, otherwise 0.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace platform
