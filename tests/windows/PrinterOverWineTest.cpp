#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/AppFlags.h"
#include "link/CommonUtil.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvRun.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/SerialDevice.h"
#include "platform/SerialNames.h"
#include "settings/CommonVmsm.h"
#include "settings/VmsmRun.h"
#include "tests/support/TestEnv.h"

// The printer services of the Windows build against the Linux printer
// simulator: one on a pseudo-terminal that Wine reaches as a COM port, one
// on loopback TCP. The test command starts both and names them:
//   VELMARA_WIN_SIM_COM      the COM name ("COM7")
//   VELMARA_WIN_SIM_TCP      the TCP port on 127.0.0.1
//   VELMARA_WIN_SIM_*_LOG    the simulator's command log file
//   VELMARA_WIN_SIM_*_PBM    the folder it writes each NV image to
// Each simulator serves the whole program; a test looks only at the log
// lines written since it began.
namespace {

enum class Link { Com, Tcp };

std::string Env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

std::string Prefix(Link link) {
  return link == Link::Com ? "VELMARA_WIN_SIM_COM" : "VELMARA_WIN_SIM_TCP";
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class PrinterOverWine : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    name_ = Env(Prefix(GetParam()));
    if (name_.empty()) GTEST_SKIP() << Prefix(GetParam()) << " names no simulator";
    logPath_ = Env(Prefix(GetParam()) + "_LOG");
    pbmDir_ = Env(Prefix(GetParam()) + "_PBM");
    logStart_ = ReadLines(logPath_).size();
    showStatistics = 0;
    ConnectionSettings& s = util_.m_pendingSettings;
    if (GetParam() == Link::Com) {
      s.port = name_.c_str();
      s.baud = 115200;
      s.interfaceCode = InterfaceSerial;
    } else {
      s.port = "NET127.0.0.1";
      s.baud = std::atoi(name_.c_str());
      s.interfaceCode = InterfaceTcpIp;
    }
    util_.ApplySettings();
    engine_.m_util = &util_;
    nv_.SetCommonUtil(&util_);
  }
  void TearDown() override { util_.Dev().Close(); }

  // The simulator's log lines since the test began.
  std::vector<std::string> NewLog() const {
    std::vector<std::string> lines = ReadLines(logPath_);
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(logStart_, lines.size())),
                                    lines.end());
  }
  // Commands without a reply are logged a little after they were written:
  // waits (bounded) for a line that contains text.
  bool WaitForLog(const std::string& text, int boundMs = 3000) const {
    const platform::Deadline until = platform::Deadline::After(boundMs);
    do {
      for (const std::string& line : NewLog())
        if (line.find(text) != std::string::npos) return true;
      platform::SleepMs(10);
    } while (!until.Expired());
    return false;
  }
  bool RunVmsm(int mode) {
    CVmsmRun run(engine_);
    return run.Execute(mode);
  }

  TestEnv env_{"wine"};
  CCommonUtil util_;
  CCommonVmsm engine_;
  CCommonNv nv_;
  std::string name_;
  std::string logPath_;
  std::string pbmDir_;
  std::size_t logStart_ = 0;
};

TEST_P(PrinterOverWine, IdentifiesThePrinter) {
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckPrinter(CheckModelName), 0);
  EXPECT_EQ(util_.m_model, ModelElm);
  EXPECT_EQ(util_.m_modelName, "MX-Elm");
  EXPECT_EQ(util_.CheckPrinter(CheckFirmwareVersion), 0);
  EXPECT_EQ(util_.m_firmwareVersion, "V1.05 031017");
  EXPECT_EQ(util_.CheckPrinter(CheckMakerName), 0);
  EXPECT_EQ(NewLog(), (std::vector<std::string>{"GS I C", "GS I A", "GS I B"}));
}

// A write run sends the edited record, a read run gets it back; the
// printer's values are then put back for the runs after this one.
TEST_P(PrinterOverWine, SettingsWriteRunThenReadRun) {
  ASSERT_TRUE(RunVmsm(VmsmRunRead));
  EXPECT_EQ(util_.m_model, ModelElm);
  EXPECT_TRUE(WaitForLog("read serial=4"));
  const CCommonVmsm original = engine_;
  engine_.m_density = 6;
  engine_.m_timeOff = 90;
  engine_.m_tearOff = original.m_tearOff == 640 ? 320 : 640;
  engine_.m_trackStart[0] = "%";
  engine_.m_btName = "Shop-7";
  engine_.m_btPin = "4711";
  engine_.m_btUnchanged = 0;
  ASSERT_TRUE(RunVmsm(VmsmRunWrite));
  ASSERT_TRUE(WaitForLog("US US p sec="));
  EXPECT_TRUE(WaitForLog("GS ( E fn=02 len=4 leave"));
  EXPECT_TRUE(WaitForLog("write start track=1 code=%"));
  EXPECT_TRUE(WaitForLog("pin=**** name=Shop-7"));
  const int tearOff = engine_.m_tearOff;

  CCommonVmsm fresh;
  fresh.m_util = &util_;
  engine_ = fresh;
  ASSERT_TRUE(RunVmsm(VmsmRunRead));
  EXPECT_EQ(engine_.m_density, 6);
  EXPECT_EQ(engine_.m_timeOff, 90);
  EXPECT_EQ(engine_.m_tearOff, tearOff);
  EXPECT_EQ(engine_.m_trackStart[0], "%");
  EXPECT_EQ(engine_.m_btName, "Shop-7");
  EXPECT_EQ(engine_.m_btPin, "4711");

  engine_ = original;
  engine_.m_util = &util_;
  engine_.m_btUnchanged = 0;
  EXPECT_TRUE(RunVmsm(VmsmRunWrite));
}

// A picture downloaded under a key code reaches the printer bit for bit.
TEST_P(PrinterOverWine, NvDownloadReachesThePrinterByteForByte) {
  const std::string picture = (env_.Dir() / "logo.pgm").string();
  {
    // 16 x 2: the left half of the first row and all of the second are black.
    std::ofstream f(picture, std::ios::binary);
    f << "P5\n16 2\n255\n" << std::string(8, '\0') << std::string(8, '\xFF') << std::string(16, '\0');
  }
  ASSERT_TRUE(util_.Dev().Open());
  NvImageEntry entry;
  entry.name = "logo.pgm";
  entry.path = picture.c_str();
  ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA("11")), ResultDone);
  CNvRun run(nv_, NvRunDownload, XStringA(""));
  int state = NvRunConnect;
  while (state != NvRunEnded) state = run.Step(state).state;
  EXPECT_TRUE(run.Succeeded());
  ASSERT_TRUE(WaitForLog("GS 8 L C key=11"));
  std::vector<std::string> nvLines;
  for (const std::string& line : NewLog())
    if (line.rfind("GS 8 L", 0) == 0) nvLines.push_back(line);
  EXPECT_EQ(nvLines, (std::vector<std::string>{"GS 8 L C key=11 w=16 h=2 bytes=4"}));
  const std::string pbm = ReadFile(pbmDir_ + "\\11.pbm");
  ASSERT_GE(pbm.size(), 4u);
  EXPECT_EQ(pbm.substr(0, 2), "P4");
  EXPECT_EQ(pbm.substr(pbm.size() - 4), std::string("\xFF\x00\xFF\xFF", 4));
}

// The serial device keeps the device contract over Wine's COM port: a reply
// read in full, a read with nothing to read ends at its deadline, a cancel
// from another thread ends a waiting read at once. (That a second open is
// refused is the driver's doing; Wine's pseudo-terminal does not refuse it.)
TEST_P(PrinterOverWine, SerialDeviceKeepsTheContract) {
  if (GetParam() != Link::Com) GTEST_SKIP() << "a serial device only";
  platform::SerialDevice device;
  ASSERT_TRUE(device.Open(platform::ResolveComPort(name_)));
  platform::SerialConfig config;
  ASSERT_TRUE(device.Configure(config));
  EXPECT_EQ(device.Baud(), 115200);
  device.Purge(true, true);
  ASSERT_EQ(device.Write("\x1dIC", 3, platform::Deadline::After(1000)), 3);
  EXPECT_TRUE(device.LastStatus().Ok());
  std::string reply;
  const platform::Deadline until = platform::Deadline::After(3000);
  while (reply.size() < 8 && !until.Expired()) {
    char buffer[64];
    const int n = device.Read(buffer, sizeof buffer, until);
    ASSERT_GE(n, 0);
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(reply, std::string("_MX-Elm\0", 8));

  char byte = 0;
  EXPECT_EQ(device.Read(&byte, 1, platform::Deadline::After(50)), 0);
  EXPECT_TRUE(device.LastReadStatus().Ok());

  std::atomic<int> got{-2};
  const std::uint64_t started = platform::TickCountMs();
  std::thread reader([&] { got = device.Read(&byte, 1, platform::Deadline::After(10000)); });
  platform::SleepMs(100);
  device.Cancel();
  reader.join();
  EXPECT_EQ(got.load(), 0);
  EXPECT_EQ(device.LastReadStatus().result, platform::IoResult::Cancelled);
  EXPECT_LT(platform::TickCountMs() - started, 5000u);

  device.Close();
  EXPECT_FALSE(device.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Links, PrinterOverWine, ::testing::Values(Link::Com, Link::Tcp),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           return std::string(info.param == Link::Com ? "Com" : "Tcp");
                         });

}  // namespace
