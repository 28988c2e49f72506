#include "platform/Terminal.h"

#include <windows.h>

namespace platform {

bool StandardErrorIsTerminal() {
  // Only a console has a console mode; a file or a pipe has none.
  DWORD mode = 0;
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  return err != nullptr && err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode) != 0;
}

}  // namespace platform
