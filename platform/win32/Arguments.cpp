/*
 * Rebuilds the program arguments from the process's wide command line, narrowed with win::Narrow,
 * and falls back to the given argv only when CommandLineToArgvW fails.
 */
#include "platform/Arguments.h"

#include <windows.h>
// CommandLineToArgvW needs windows.h first.
#include <shellapi.h>

#include "Text.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(win::Narrow(wide[i]));
  ::LocalFree(wide);
  return out;
}

}  // namespace platform
