#pragma once
#include <string>
#include <vector>

namespace platform {

// The program's command-line arguments, its own name first, in UTF-8. On
// Windows they are read anew from the wide command line, split as the C
// runtime splits it: the argv of main holds them in the ANSI code page,
// which has no room for most characters. Elsewhere they are argv as given.
// Call from main; never blocks.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform
