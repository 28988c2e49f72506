#pragma once

namespace cli {

// Runs the command line (argv[0] is the program) and returns the exit code
// (CliCommon.h). Writes results to standard output, messages and progress
// to standard error.
int Run(int argc, char** argv);

}  // namespace cli
