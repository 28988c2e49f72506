#pragma once
#include <string>
#include <vector>

namespace platform {

// What a finished child program left behind.
struct ChildResult {
  bool started = false;  // false: the program could not be started
  int exitCode = -1;     // its exit status; -1 when it ended by a signal
  std::string output;    // everything it wrote to its standard output
};

// Starts program (a path, never through a shell) with args, inherits the
// environment, standard input and (unless withErrors) standard error,
// collects its standard output (with withErrors its standard error too, in
// the order written) until it ends and waits for it. Blocks until the child
// ends; any thread, several at once (each call has its own pipe and child).
ChildResult RunProgramCaptured(const std::string& program, const std::vector<std::string>& args,
                               bool withErrors = false);

// The path of the running program (/proc/self/exe resolved); empty when the
// system does not tell.
std::string ProgramPath();

}  // namespace platform
