// Prints each argument after the program's name on a line of its own, as
// hexadecimal bytes of its UTF-8, so that a test compares exactly what
// arrived as the system splits the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Arguments.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  for (std::size_t i = 1; i < args.size(); ++i) {
    for (const unsigned char c : args[i]) std::printf("%02x", c);
    std::printf("\n");
  }
  return static_cast<int>(args.size()) - 1;
}
