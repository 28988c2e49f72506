/*
 * Checks that CTraceLog writes nothing until the "trace.txt" marker raises a channel's level, and
 * that registered channels write either text lines or raw byte dumps into the "Log" folder beside
 * the program. It also checks that files rotate by size and by age, and that fatal lines are
 * written without a registration. The fixture clears the folder, the marker and the clock offset
 * before and after each test. A channel must be registered before its TRV_ calls or dumps produce
 * anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/TraceLog.h"
#include "foundation/WinHelper.h"
#include "foundation/src/TraceLogTesting.h"

namespace {

namespace fs = std::filesystem;

// These tests own the folder of their program: the marker files and the
// "Log" folder live beside it.
class Trace : public ::testing::Test {
 protected:
  // The clock offset goes back to zero here because the rotation test shifts it, and file names
  // depend on the clock.
  void SetUp() override {
    dir_ = fs::path(CWinHelper::GetModuleDirectory().Str());
    fs::remove_all(dir_ / "Log");
    fs::remove(dir_ / "trace.txt");
    detail::SetTraceClockOffset(0);
  }
  void TearDown() override {
    // Unregisters every channel these tests register, so a level set in one test cannot make lines
    // appear in the next.
    for (int ch : {100, 101, 10100, 1}) CTraceLog::Unregister(ch);
    detail::SetTraceClockOffset(0);
    fs::remove(dir_ / "trace.txt");
    fs::remove_all(dir_ / "Log");
  }
  // The level a port channel gets: its base level, one more with the marker file.
  static int MarkerLevel() { return CWinHelper::FileExists("trace.txt", true) ? 1 : 0; }
  // Reads in binary so the "\r\n" line ends the regexes expect come back unchanged.
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Sorted so tests can index by name: "ComPRN_" sorts before "PortCom_", and "PortListMng_"
  // before "fatal_" because upper case sorts first.
  std::vector<fs::path> Logs() const {
    std::vector<fs::path> v;
    if (fs::exists(dir_ / "Log"))
      for (auto& e : fs::directory_iterator(dir_ / "Log")) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path dir_;
};

TEST_F(Trace, WithoutMarkerNothingIsCreated) {
  // Without the marker the level is 0, so channel 100 stays unregistered, and neither its lines
  // nor a dump on unregistered 10100 may create the folder.
  int level = MarkerLevel();
  if (level > 0) CTraceLog::Register(100, level, "PortCom");
  TRV_INFO(100, "CPortListMng::OpenPort", "opened %d", 100);
  TRV_ERROR(100, "CPortListMng::OpenPort", "failed");
  CTraceLog::Dump(10100, "abc", 3);
  EXPECT_FALSE(fs::exists(dir_ / "Log"));
}

TEST_F(Trace, MarkerFileTurnsOnExactLinesInLogFolder) {
  // An empty marker is enough: MarkerLevel then gives 1, which passes INFO and ERROR but not
  // VERBOSE.
  std::ofstream(dir_ / "trace.txt") << "";
  CTraceLog::Register(100, MarkerLevel(), "PortCom.exe");
  CTraceLog::Register(10100, 1, "ComPRN");
  TRV_INFO(100, XStringA("CPortCom::ReadPort"), "read %d bytes", 3);
  TRV_ERROR(100, "CPortCom::ReadPort", "lost");
  TRV_VERBOSE(100, "CPortCom::ReadPort", "verbose lines need level 2");
  CTraceLog::Dump(10100, "\x1d\x49\x43", 3);

  auto logs = Logs();
  // One dump file for 10100 and one text log for 100; "PortCom.exe" is written as "PortCom_"
  // followed by two four-digit groups.
  ASSERT_EQ(2u, logs.size());
  EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(ComPRN_\d{4}_\d{4}\.bin)")));
  EXPECT_TRUE(std::regex_match(logs[1].filename().string(), std::regex(R"(PortCom_\d{4}_\d{4}\.log)")));
  EXPECT_EQ("\x1d\x49\x43", Read(logs[0]));
  std::string text = Read(logs[1]);
  // Each line is the time with milliseconds, the function, a number in parentheses, " :  ", then
  // the text; ERROR adds "<ERROR> ", and every line ends in CRLF.
  std::regex line(R"(\(\d\d:\d\d:\d\d\.\d{3}\) CPortCom::ReadPort\(\d+\) :  read 3 bytes\r\n)"
                  R"(\(\d\d:\d\d:\d\d\.\d{3}\) CPortCom::ReadPort\(\d+\) :  <ERROR> lost\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(Trace, RotatesBySizeAndByAge) {
  CTraceLog::Register(100, 1, "PortNet");
  TRV_INFO(100, "Op", "first");
  fs::path first = dir_ / "Log" / CTraceLog::FileNameOf(100).Str();
  ASSERT_TRUE(fs::exists(first));

  // Three megabytes: the next line goes to a new file (made two minutes on).
  fs::resize_file(first, 3u * 1048576u);
  // 3 MiB is 3145728 bytes, which reaches the limit, so the next line opens a new file; the 120 s
  // shift gives the new file a different name.
  detail::SetTraceClockOffset(120);
  TRV_INFO(100, "Op", "second");
  fs::path second = dir_ / "Log" / CTraceLog::FileNameOf(100).Str();
  EXPECT_NE(first, second);
  EXPECT_EQ(3u * 1048576u, fs::file_size(first));
  EXPECT_NE(std::string::npos, Read(second).find("second"));

  // Just under the limit nothing changes; past an hour it rotates again.
  TRV_INFO(100, "Op", "third");
  EXPECT_EQ(second, dir_ / "Log" / CTraceLog::FileNameOf(100).Str());
  // 3601 s after the second file began is past one hour, so "fourth" starts a third file.
  detail::SetTraceClockOffset(120 + 3601);
  TRV_INFO(100, "Op", "fourth");
  fs::path third = dir_ / "Log" / CTraceLog::FileNameOf(100).Str();
  EXPECT_NE(second, third);
  EXPECT_EQ(std::string::npos, Read(second).find("fourth"));
  EXPECT_NE(std::string::npos, Read(third).find("fourth"));
}

TEST_F(Trace, FatalAndInvalidNameLinesAreAlwaysWritten) {
  // Channel 1 is registered for the one line that reports a bad port name.
  CTraceLog::Register(1, 1, "PortListMng");
  TRV_ERROR(1, "CPortListMng::Create", "Invalid port name : %@", XStringA("COMX"));
  CTraceLog::Unregister(1);
  // TRV_FATAL takes no channel and still writes, into a "fatal_" file.
  TRV_FATAL("XStringAList::Add", "lock wait timed out");
  auto logs = Logs();
  ASSERT_EQ(2u, logs.size());
  // find returning 0 means the name starts with the prefix.
  EXPECT_EQ(0u, logs[0].filename().string().find("PortListMng_"));
  EXPECT_NE(std::string::npos, Read(logs[0]).find(":  <ERROR> Invalid port name : COMX\r\n"));
  EXPECT_EQ(0u, logs[1].filename().string().find("fatal_"));
  EXPECT_NE(std::string::npos, Read(logs[1]).find("XStringAList::Add("));
}

}  // namespace
