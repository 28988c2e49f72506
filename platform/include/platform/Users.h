#pragma once
#include <string>
#include <vector>

namespace platform {

// True when the process may administer the machine: effective user id 0, or
// membership of one of the administrators' groups (sudo, wheel, admin).
bool IsAdministrator();

// Starts program with the given arguments (passed as an argument vector,
// never through a shell) in folder (empty: the current folder), waits for it
// without a time limit and returns 0 when it could be started, otherwise the
// system error number. The program's own exit code is not reported.
int RunProgramAndWait(const std::string& folder, const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
