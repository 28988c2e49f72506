#include "platform/Environment.h"

#include <stdlib.h>

#include "Text.h"

namespace platform {

// _wputenv_s changes the C runtime's copy (which std::getenv reads) and the
// process's own block (which children inherit) together.
bool SetEnvironment(const std::string& name, const std::string& value) {
  if (value.empty()) {
    // An empty value would remove the variable: the runtime cannot keep one.
    return false;
  }
  return ::_wputenv_s(win::Wide(name).c_str(), win::Wide(value).c_str()) == 0;
}

bool UnsetEnvironment(const std::string& name) {
  return ::_wputenv_s(win::Wide(name).c_str(), L"") == 0;
}

}  // namespace platform
