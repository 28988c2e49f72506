#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

// The backend's own hook (platform/posix or platform/win32, as the build picks).
#include "SettingsStore_p.h"
#include "tests/support/ScopedEnv.h"

// A private folder for one test, and the process-wide things the program
// finds through the environment pointed into it: the settings store
// (VELMARA_REGISTRY, Dir()/registry.db, reopened there at once) and the
// folder of COM links (VELMARA_COM_LINKS, Dir()/com). At its end the store
// goes back to the environment made before it (or is let go), the variables
// are put back and the folder is removed. Every fixture that needs a private
// folder, store or COM links builds on this one.
class TestEnv {
 public:
  // tag names the folder, with the process, the test and a count, so that
  // programs running at the same time never share one.
  explicit TestEnv(const std::string& tag = "test") : outer_(current_) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "velmara-" + tag + "-" + std::to_string(getpid()) + "-" + (info ? info->name() : "x") + "-" +
                       std::to_string(++count_);
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised test names hold a slash
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "com");
    storePath_ = (dir_ / "registry.db").string();
    registry_.emplace("VELMARA_REGISTRY", storePath_);
    comLinks_.emplace("VELMARA_COM_LINKS", ComLinks().string());
    platform::detail::ReopenMachineStore(storePath_);
    current_ = this;
  }
  virtual ~TestEnv() {
    current_ = outer_;
    // A store file that is opened, not one left open in the removed folder.
    platform::detail::ReopenMachineStore(outer_ ? outer_->storePath_ : (dir_ / "closed.db").string());
    comLinks_.reset();
    registry_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  const std::string& StorePath() const { return storePath_; }
  std::filesystem::path ComLinks() const { return dir_ / "com"; }

  // Points comN at target, replacing an older link.
  void Link(int n, const std::string& target) const {
    const auto link = ComLinks() / ("com" + std::to_string(n));
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(target, link);
  }

  // Reopens the process-wide store on path, as a program started with it
  // would (a file that cannot be opened, say); without a path on this test's
  // own file again (a restart).
  void ReopenStore(const std::string& path) const { platform::detail::ReopenMachineStore(path); }
  void ReopenStore() const { ReopenStore(storePath_); }

 private:
  static inline int count_ = 0;
  static inline TestEnv* current_ = nullptr;
  TestEnv* outer_;
  std::filesystem::path dir_;
  std::string storePath_;
  std::optional<ScopedEnv> registry_;
  std::optional<ScopedEnv> comLinks_;
};
