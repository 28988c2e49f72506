#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TraceLog.h"
#include "platform/Files.h"
#include "platform/SettingsStore.h"

// What the port and link tests share: a private temp folder, COM links in it
// (VELMARA_COM_LINKS), a settings store file in it, trace logging into it,
// and a raw pseudo-terminal for tests that need exact control over the bytes
// a "printer" sends.
namespace porttest {

namespace fs = std::filesystem;

// A folder of its own for this test process, logging switched on into it.
class Env {
 public:
  Env() {
    dir_ = fs::temp_directory_path() / ("velmara-port-" + std::to_string(getpid()) + "-" + std::to_string(++count_));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "com");
    fs::create_directories(dir_ / "log");
    setenv("VELMARA_COM_LINKS", (dir_ / "com").c_str(), 1);
    // COM numbers are recorded in the settings store: a private one.
    setenv("VELMARA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    platform::SettingsStore::ReopenMachine((dir_ / "registry.db").string());
    // Port channels log only when "trace.txt" sits beside the program; this
    // test program has a folder of its own, so the marker touches no other.
    const std::string marker = platform::ProgramFolder() + "/trace.txt";
    if (!fs::exists(marker)) std::ofstream(marker) << "on\n";
    // The first channel fixes the log folder for the process.
    CTraceLog::Register(kSentinel, 1, "PortTest", (dir_ / "log").string().c_str());
  }
  ~Env() {
    CTraceLog::Unregister(kSentinel);
    platform::SettingsStore::ReopenMachine((dir_ / "closed.db").string());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  const fs::path& Dir() const { return dir_; }

  // Points comN at target (replacing an older link).
  void Link(int n, const std::string& target) {
    const fs::path link = dir_ / "com" / ("com" + std::to_string(n));
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink(target, link);
  }

  // Every line of every log file whose name starts with prefix.
  std::vector<std::string> LogLines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const auto& e : fs::directory_iterator(CTraceLog::Folder().Str())) {
      if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
      std::ifstream in(e.path());
      std::string line;
      while (std::getline(in, line)) lines.push_back(line);
    }
    return lines;
  }
  int CountLog(const std::string& prefix, const std::string& text) const {
    int n = 0;
    for (const std::string& l : LogLines(prefix)) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  static constexpr int kSentinel = 999;
  static inline int count_ = 0;
  fs::path dir_;
};

// Polls cond every 5 ms for at most ms; true once it holds.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

// A raw pseudo-terminal: the test plays the printer on the master side.
class RawPty {
 public:
  RawPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
    // Keep a slave open so the master never reads a hang-up between opens.
    held_ = ::open(name, O_RDWR | O_NOCTTY);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~RawPty() { Close(); }
  void Close() {
    if (held_ >= 0) ::close(held_);
    if (master_ >= 0) ::close(master_);
    held_ = master_ = -1;
  }
  const std::string& Slave() const { return slave_; }
  // Passes bytes through unchanged both ways, for ports that do not set up
  // the line themselves.
  void MakeRaw() const {
    termios t{};
    if (tcgetattr(held_, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(held_, TCSANOW, &t);
  }
  void Send(const std::vector<std::uint8_t>& bytes) const {
    [[maybe_unused]] ssize_t r = ::write(master_, bytes.data(), bytes.size());
  }
  // Everything the port sent within ms.
  std::vector<std::uint8_t> Receive(int ms = 200) const {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
        std::uint8_t b[256];
        const ssize_t n = ::read(master_, b, sizeof b);
        if (n > 0) out.insert(out.end(), b, b + n);
      }
    }
    return out;
  }

 private:
  int master_ = -1;
  int held_ = -1;
  std::string slave_;
};

}  // namespace porttest
