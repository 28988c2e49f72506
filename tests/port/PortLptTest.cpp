// The parallel port over a pseudo-terminal standing in for the printer
// device; the driver's status lines come from a stand-in reader, since no
// test machine has parallel hardware.
#include <gtest/gtest.h>
#include <linux/lp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ParallelNames.h"
#include "platform/posix/ParallelDevice_p.h"
#include "port/PortListMng.h"
#include "port/PortLpt.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/StallPty.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Status lines of the line printer driver.
constexpr int kReady = LP_PBUSY | LP_PSELECD | LP_PERRORP;  // not busy, selected, no fault
constexpr int kBusy = LP_PSELECD | LP_PERRORP;
constexpr int kDeselected = LP_PBUSY | LP_PERRORP;
constexpr int kFault = LP_PBUSY | LP_PSELECD;
constexpr int kPaperOut = kReady | LP_POUTPA;

std::atomic<int> lpBits{kReady};
int StandInStatus(int, int& bits) {
  bits = lpBits.load();
  return 0;
}

class ParallelPort : public ::testing::Test {
 protected:
  void SetUp() override {
    CPortListMng::DestroyInstance();
    mng_ = CPortListMng::GetInstance();
    fs::create_directories(env_.Dir() / "lpt");
    fs::create_symlink(pty_.Slave(), env_.Dir() / "lpt" / "lpt1");
    links_.emplace("VELMARA_LPT_LINKS", (env_.Dir() / "lpt").string());
    pty_.MakeRaw();
    lpBits = kReady;
    platform::detail::SetLpStatusReader(StandInStatus);
  }
  void TearDown() override {
    CPortListMng::DestroyInstance();
    platform::detail::SetLpStatusReader(nullptr);
    links_.reset();
  }
  CPortLpt* Port(int id) { return static_cast<CPortLpt*>(mng_->SetObject("", id)); }

  porttest::Env env_;
  porttest::RawPty pty_;
  std::optional<ScopedEnv> links_;
  CPortListMng* mng_ = nullptr;
};

TEST(ParallelNames, LptOneIsTheFirstPrinterDeviceUnlessALinkSaysOtherwise) {
  porttest::Env env;
  const fs::path dev = env.Dir() / "dev", links = env.Dir() / "lpt";
  fs::create_directories(dev);
  fs::create_directories(links);
  // Stand-ins for /dev/lp0 and /dev/lp1 (any character device will do).
  fs::create_symlink("/dev/null", dev / "lp0");
  fs::create_symlink("/dev/zero", dev / "lp1");
  auto ports = platform::EnumerateLptPortsIn(links.string(), dev.string());
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].number, 1);
  EXPECT_EQ(ports[0].device, (dev / "lp0").string());
  EXPECT_EQ(ports[1].number, 2);

  // A link keeps its number; the device it names gets no second one.
  fs::create_symlink(dev / "lp0", links / "lpt2");
  ports = platform::EnumerateLptPortsIn(links.string(), dev.string());
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].device, (dev / "lp1").string());
  EXPECT_EQ(ports[1].number, 2);
  EXPECT_EQ(ports[1].device, (links / "lpt2").string());

  for (const char* name : {"LPT0", "LPT", "LPT1a", "COM1", "LPT01"}) EXPECT_EQ(platform::LptNumber(name), 0) << name;
  EXPECT_EQ(platform::LptNumber("lpt12"), 12);
}

TEST_F(ParallelPort, ANameWithAColonOpensAndOneWithoutCannot) {
  struct Case {
    const char* name;
    bool parses;
    const char* device;
  } cases[] = {{"LPT1:", true, "LPT1"},
               {"lpt3:9600", true, "LPT3"},
               {"LPT1", true, ""},
               {"COM1:", false, ""},
               {"XLPT1:", false, ""}};
  for (const Case& c : cases) {
    XStringA device;
    EXPECT_EQ(CPortLpt::ParsePortName(c.name, device), c.parses) << c.name;
    EXPECT_EQ(device, c.device) << c.name;
  }

  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_TRUE(mng_->IsConnected(id));
  EXPECT_EQ(Port(id)->m_physicalPortName, "LPT1");
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);

  const int bare = mng_->Create(PortTypeParallel, "LPT1");
  ASSERT_GT(bare, 0);
  EXPECT_TRUE(Port(bare)->m_physicalPortName.IsEmpty());
  EXPECT_EQ(mng_->OpenPort(bare, 0), 0);
  EXPECT_EQ(env_.CountLog("PortLpt", "-port is INVALID_HANDLE_VALUE, GetLastError(2)"), 1);
  mng_->Remove(id, 0);
  mng_->Remove(bare, 0);
}

TEST_F(ParallelPort, TheStatusByteDecidesOnline) {
  struct Case {
    const char* what;
    int bits;
    std::uint8_t byte;
    bool online;
  } cases[] = {{"ready", kReady, 0x90, true},
               {"busy", kBusy, 0xB0, true},
               {"deselected", kDeselected, 0xD0, false},
               {"fault", kFault, 0xD0, false},
               {"paper out", kPaperOut, 0xD0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::detail::StatusByteFromLpBits(c.bits), c.byte) << c.what;
    EXPECT_EQ(CPortLpt::IsOnlineStatus(c.byte), c.online) << c.what;
  }
  // The rule itself: only D0 is off-line.
  EXPECT_TRUE(CPortLpt::IsOnlineStatus(0x90));
  EXPECT_FALSE(CPortLpt::IsOnlineStatus(0xD0));
  EXPECT_TRUE(CPortLpt::IsOnlineStatus(0x50));

  // An off-line printer does not open.
  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  lpBits = kDeselected;
  EXPECT_EQ(mng_->OpenPort(id, 0), 0);
  EXPECT_EQ(env_.CountLog("PortLpt", "CheckDeviceIoControl result OFFLINE"), 1);

  // An open port follows the printer going off-line and coming back.
  lpBits = kReady;
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  lpBits = kPaperOut;
  EXPECT_TRUE(porttest::WaitFor([&] { return !mng_->IsConnected(id); }));
  EXPECT_EQ(Port(id)->LastStatusByte(), 0xD0);
  lpBits = kReady;
  EXPECT_TRUE(porttest::WaitFor([&] { return mng_->IsConnected(id); }));
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_EQ(env_.CountLog("PortLpt", "LPT Power Status Changed : 2003"), 1);
  EXPECT_GE(env_.CountLog("PortLpt", "LPT Status : d0"), 1);
  mng_->Remove(id, 0);
}

TEST_F(ParallelPort, AtMostOneZeroByteASecondWithNothingToRead) {
  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  const auto start = std::chrono::steady_clock::now();
  const Bytes probes = pty_.Receive(2500);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  ASSERT_FALSE(probes.empty());
  for (std::uint8_t b : probes) EXPECT_EQ(b, 0);
  // The window can hold one probe at its start and one per full second.
  EXPECT_LE(static_cast<long long>(probes.size()), elapsed / 1000 + 1);

  // Switched off, there are none.
  mng_->SetUseWriteNullByte(id, false);
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_TRUE(pty_.Receive(1200).empty());
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  mng_->Remove(id, 0);
}

// A caller writing in pieces with pauses between them (as File Transfer
// does while its window handles messages) is one transfer: the probe must
// not land in a pause, or the printer gets a stray zero byte in its data.
TEST_F(ParallelPort, NoProbeInThePausesOfAPiecewiseTransfer) {
  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  // Let the probe of the open go out and be read away.
  pty_.Receive(300);

  Bytes data(64 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(1 + i % 255);
  Bytes got;
  std::atomic<bool> done{false};
  std::thread printer([&] {
    while (!done.load() || got.size() < data.size()) {
      const Bytes part = pty_.Receive(20);
      got.insert(got.end(), part.begin(), part.end());
      if (done.load() && part.empty()) break;
    }
  });
  constexpr int kPiece = 512;
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    EXPECT_EQ(mng_->Write(id, data.data() + at, kPiece), kPiece);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + static_cast<int>(at / kPiece) % 5 * 5));
  }
  done = true;
  printer.join();
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  ASSERT_EQ(got.size(), data.size()) << "stray bytes: " << static_cast<long long>(got.size() - data.size());
  EXPECT_EQ(got, data);
  mng_->Remove(id, 0);
}

// An exchange bounds its command by its own time-out: a printer that takes
// nothing holds it about that long, not the write's own 3 s.
TEST_F(ParallelPort, StalledPrinterHoldsATimedWriteNoLongerThanItsLimit) {
  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  mng_->SetUseWriteNullByte(id, false);
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  StallPty(pty_.Slave());
  const Bytes command = {0x1D, 0x49, 0x43};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_LT(mng_->WriteWithin(id, command.data(), 3, 300), 3);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 1500) << "300 ms and a small margin";
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  mng_->Remove(id, 0);
}

TEST_F(ParallelPort, DataArrivesByteForByteAndRepliesAreRead) {
  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  mng_->SetUseWriteNullByte(id, false);
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);

  Bytes data(10000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  EXPECT_EQ(mng_->Write(id, data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
  Bytes got;
  porttest::WaitFor([&] {
    const Bytes part = pty_.Receive(50);
    got.insert(got.end(), part.begin(), part.end());
    return got.size() >= data.size();
  });
  EXPECT_EQ(got, data);

  // The printer's reply comes back in small blocks and is read whole.
  Bytes reply(45);
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(0x41 + i);
  pty_.Send(reply);
  CTRVQueue q;
  EXPECT_EQ(mng_->Read(id, q, static_cast<int>(reply.size()), 3000, 0), static_cast<int>(reply.size()));
  EXPECT_EQ(Bytes(q.GetData(), q.GetData() + q.GetLength()), reply);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  mng_->Remove(id, 0);
}

}  // namespace
