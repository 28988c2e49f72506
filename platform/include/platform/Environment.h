#pragma once
#include <string>

namespace platform {

// Sets the process's environment variable name to value (UTF-8), so that
// std::getenv and every child started afterwards see it. False when the
// system refuses (an empty name or one with "="). Not safe while another
// thread reads or changes the environment.
bool SetEnvironment(const std::string& name, const std::string& value);

// Removes the variable; true when it is gone afterwards.
bool UnsetEnvironment(const std::string& name);

}  // namespace platform
