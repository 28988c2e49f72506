// velmara-cli: the tools of Velmara from a terminal or a script.
#include <string>
#include <vector>

#include "cli/src/Cli.h"
#include "platform/Arguments.h"

int main(int argc, char** argv) {
  // UTF-8 on every system (a profile path with an accent, a Bluetooth name).
  std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return cli::Run(static_cast<int>(args.size()), pointers.data());
}
