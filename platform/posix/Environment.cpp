/*
 * Sets and removes variables in this process's environment through setenv and unsetenv, reporting
 * success as a bool.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

bool SetEnvironment(const std::string& name, const std::string& value) {
  // The third argument 1 replaces any value the variable already has.
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnvironment(const std::string& name) {
  return ::unsetenv(name.c_str()) == 0;
}

}  // namespace platform
