#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/SettingsStore.h"

// A private folder for one test, with the machine-wide settings store moved
// into it; the store is let go and the folder removed at the end.
class TempStore {
 public:
  explicit TempStore(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "velmara-" + tag + "-" + std::to_string(getpid()) + "-" + (info ? info->name() : "x") + "-" +
                       std::to_string(++counter_);
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised test names hold a slash
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "registry.db").string();
    setenv("VELMARA_REGISTRY", path_.c_str(), 1);
    platform::SettingsStore::ReopenMachine(path_);
  }
  ~TempStore() {
    platform::SettingsStore::ReopenMachine((dir_ / "closed.db").string());
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  const std::string& StorePath() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
  std::string path_;
};
