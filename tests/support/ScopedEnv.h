#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Environment.h"

// Sets an environment variable (or removes it, given std::nullopt) for its
// own life and puts back what was there before (the old value, or no
// variable). Tests touch the environment only this way, so that a failed
// assertion cannot leave a variable behind for the tests after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    platform::SetEnvironment(name, value);
  }
  ScopedEnv(const char* name, std::nullopt_t) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    platform::UnsetEnvironment(name);
  }
  ~ScopedEnv() {
    if (old_) {
      platform::SetEnvironment(name_, *old_);
    } else {
      platform::UnsetEnvironment(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};
