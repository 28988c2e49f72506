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

#include "foundation/TRVQueue.h"
#include "foundation/TraceLog.h"
#include "platform/Files.h"
#include "port/PortListMng.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

// What the port and link tests share: the private test environment (a temp
// folder, COM links in it, a settings store file in it), trace logging into it,
// and a raw pseudo-terminal for tests that need exact control over the bytes
// a "printer" sends.
namespace porttest {

namespace fs = std::filesystem;

using ::RawPty;

// The private test environment (folder, settings store for the COM numbers,
// COM links) with logging switched on into it.
class Env : public TestEnv {
 public:
  Env() : TestEnv("port") {
    fs::create_directories(Dir() / "log");
    // Port channels log only when "trace.txt" sits beside the program; this
    // test program has a folder of its own, so the marker touches no other.
    const std::string marker = platform::ProgramFolder() + "/trace.txt";
    if (!fs::exists(marker)) std::ofstream(marker) << "on\n";
    // The first channel fixes the log folder for the process.
    CTraceLog::Register(kSentinel, 1, "PortTest", (Dir() / "log").string().c_str());
  }
  ~Env() override { CTraceLog::Unregister(kSentinel); }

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

// GS I C: the printer answers with its model name ("_MX-Elm" NUL).
inline const std::vector<std::uint8_t> kIdentifyModel = {0x1D, 0x49, 0x43};

// Sends GS I C on port id and reads the reply.
inline std::string Identify(CPortListMng& mng, int id) {
  mng.Clear(id, 0);
  EXPECT_EQ(mng.Write(id, kIdentifyModel.data(), 3), 3);
  CTRVQueue q;
  mng.Read(id, q, 8, 1500, 0);
  return std::string(reinterpret_cast<const char*>(q.GetData()), q.GetLength());
}

}  // namespace porttest
