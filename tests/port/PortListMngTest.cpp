#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "port/HubioParser.h"
#include "port/PortCom.h"
#include "port/PortListMng.h"
#include "printersim/Simulator.h"
#include "tests/port/PortTestEnv.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using porttest::kIdentifyModel;

// Each test starts with a fresh manager, so ids start at 100 again.
class PortList : public ::testing::Test {
 protected:
  void SetUp() override {
    CPortListMng::DestroyInstance();
    mng_ = CPortListMng::GetInstance();
  }
  void TearDown() override {
    sim_.reset();
    CPortListMng::DestroyInstance();
  }
  // A simulated printer on a pty, reachable as COMn.
  void StartPrinter(int n, printersim::Faults faults = {}) {
    printersim::Options o;
    o.faults = faults;
    sim_ = std::make_unique<printersim::Simulator>(o);
    const std::string slave = sim_->StartPty();
    ASSERT_FALSE(slave.empty());
    env_.Link(n, slave);
  }
  std::string Identify(int id) { return porttest::Identify(*mng_, id); }

  porttest::Env env_;
  CPortListMng* mng_ = nullptr;
  std::unique_ptr<printersim::Simulator> sim_;
};

TEST_F(PortList, IdsStartAt100AndAreNeverReused) {
  const int a = mng_->Create(PortTypeSerial, "COM3:115200:8:0:0:1");
  EXPECT_EQ(a, 100);
  EXPECT_EQ(mng_->Create(PortTypeSerial, "COM3:115200:8:0:0:1"), 100);  // same name: same port
  const int b = mng_->Create(PortTypeSerial, "COM3:115200:8:0:0:01");   // byte for byte only
  EXPECT_EQ(b, 101);
  EXPECT_EQ(env_.CountLog("PortCom", "-existing id used <100>"), 1);

  EXPECT_EQ(mng_->Remove(a, 0), 1);  // two users: partial remove
  EXPECT_EQ(mng_->PortCount(), 2);
  EXPECT_EQ(mng_->Remove(a, 0), 0);  // deleted
  EXPECT_EQ(mng_->PortCount(), 1);
  EXPECT_EQ(mng_->Remove(a, 0), 0);  // gone
  EXPECT_EQ(mng_->Create(PortTypeSerial, "COM3:115200:8:0:0:1"), 102);
  EXPECT_EQ(mng_->Create(PortTypeWifi, "10.0.0.5"), 103);
  mng_->Remove(b, 0);
  mng_->Remove(102, 0);
  mng_->Remove(103, 0);
  EXPECT_EQ(mng_->PortCount(), 0);
}

TEST_F(PortList, TypesAndNamesThatMakeNoPort) {
  struct Case {
    int type;
    const char* name;
  } cases[] = {
      {PortTypeBle, "COM1"},       {128, "COM1"}, {0, "COM1"}, {PortTypeParallel, "COM1"}, {PortTypeSerial, "LPT1"},
      {PortTypeBluetooth, "com1"}, {-1, "COM1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mng_->Create(c.type, c.name), 0);
  }
  EXPECT_EQ(mng_->Create(PortTypeSerial, ""), 0);
  EXPECT_EQ(env_.CountLog("Port_", "strPort is empty or invalid string."), 7);
  EXPECT_EQ(mng_->PortCount(), 0);
  EXPECT_EQ(mng_->NextPortId(), 100);
}

TEST_F(PortList, UnknownIdsDoNothing) {
  CTRVQueue q;
  const std::uint8_t b = 0;
  EXPECT_EQ(mng_->OpenPort(555, 0), 0);
  EXPECT_EQ(mng_->ClosePort(555, 0), -1);
  EXPECT_EQ(mng_->Remove(555, 0), 0);
  EXPECT_EQ(mng_->Read(555, q, 1, 10, 0), 0);
  EXPECT_EQ(mng_->ReadAvailable(555, 0), 0);
  EXPECT_EQ(mng_->Write(555, &b, 1), 0);
  EXPECT_FALSE(mng_->IsConnected(555));
  EXPECT_FALSE(mng_->GetUseReadThread(555));
  mng_->Clear(555, 0);
  mng_->SetConnectMode(555, 1);
}

// A name outside the grammar still makes a port, which then fails to open.
TEST_F(PortList, InvalidSerialNameFailsAtOpen) {
  const int id = mng_->Create(PortTypeSerial, "COM2:9600:9");
  ASSERT_EQ(id, 100);
  EXPECT_EQ(env_.CountLog("PortCom", "Invalid port name : COM2:9600:9"), 1);
  EXPECT_EQ(mng_->OpenPort(id, 0), 0);
  EXPECT_EQ(env_.CountLog("PortCom", "- fail portId : 100, deviceId : 0)"), 1);
  EXPECT_EQ(mng_->Remove(id, 0), 0);
}

TEST_F(PortList, OpenCloseCountingAndIdentify) {
  StartPrinter(7);
  const int id = mng_->Create(PortTypeSerial, "COM7:115200:8:0:0:0");
  ASSERT_GT(id, 0);
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_TRUE(mng_->IsConnected(id));
  EXPECT_EQ(mng_->OpenPort(id, 0), 2);
  EXPECT_EQ(Identify(id), std::string("_MX-Elm\0", 8));
  EXPECT_EQ(sim_->CommandLog().back(), "GS I C");

  EXPECT_EQ(mng_->ClosePort(id, 0), 1);  // still open for the other user
  auto* port = mng_->SetObject("", id);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(port->openCount, 1);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(port->HasParser());
  EXPECT_EQ(mng_->Remove(id, 0), 0);
}

// With "trace.bin" beside the program the bytes written are dumped to the
// port type's binary channel (portId + 10000) while the port is open.
TEST_F(PortList, WrittenBytesAreDumpedWithTheMarker) {
  const std::string marker = platform::ProgramFolder() + "/trace.bin";
  std::ofstream(marker) << "on\n";
  StartPrinter(7);
  const int id = mng_->Create(PortTypeSerial, "COM7");
  std::filesystem::remove(marker);
  ASSERT_TRUE(mng_->TraceBinary());
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_TRUE(CTraceLog::IsRegistered(id + 10000));
  EXPECT_EQ(Identify(id), std::string("_MX-Elm\0", 8));
  std::string dumped;
  for (const auto& e : std::filesystem::directory_iterator(CTraceLog::Folder().Str())) {
    if (e.path().filename().string().rfind("ComPRN", 0) != 0) continue;
    std::ifstream in(e.path(), std::ios::binary);
    dumped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(dumped, "\x1D\x49\x43");
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_FALSE(CTraceLog::IsRegistered(id + 10000));
  mng_->Remove(id, 0);
}

// The read thread sleeps in the device: a close never waits for it.
TEST_F(PortList, CloseWhileTheReaderWaits) {
  printersim::Faults silent;
  silent.silent = true;
  StartPrinter(7, silent);
  const int id = mng_->Create(PortTypeSerial, "COM7");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  CTRVQueue q;
  EXPECT_EQ(mng_->Read(id, q, 4, 100, 0), 0);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  // and again after the printer has gone away entirely
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  sim_->Stop();
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_EQ(mng_->Remove(id, 0), 0);
}

TEST_F(PortList, RemoveOfAnOpenPortStopsItsReader) {
  StartPrinter(7);
  const int id = mng_->Create(PortTypeSerial, "COM7");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_EQ(mng_->Remove(id, 0), 0);
  EXPECT_EQ(mng_->PortCount(), 0);
}

TEST_F(PortList, GatewayDetection) {
  struct Case {
    const char* name;
    bool gateway;
    int mode;
  } cases[] = {{"gateway", true, ConnectModeHubio}, {"printer", false, ConnectModeDetect}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printersim::Faults f;
    f.gateway = c.gateway;
    StartPrinter(8, f);
    const int id = mng_->Create(PortTypeSerial, "COM8:115200:8:0:0:0");
    mng_->SetConnectMode(id, ConnectModeDetect);
    ASSERT_EQ(mng_->OpenPort(id, 0), 1);
    const Bytes received = sim_->Received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(Bytes(received.begin(), received.begin() + 3), (Bytes{0x1D, 0x49, 0x04}));
    EXPECT_EQ(mng_->SetObject("", id)->connectMode, c.mode);
    // Later replies reach device 0 either way (the gateway frames them).
    EXPECT_EQ(Identify(id), std::string("_MX-Elm\0", 8));
    mng_->ClosePort(id, 0);
    mng_->Remove(id, 0);
    sim_.reset();
  }
}

// A printer whose tty hangs up (the pty's far end gone, as when an adapter
// is pulled) is reported off-line once and its writes fail. A pty that then
// takes its name is another device: the port never reopens onto it.
TEST_F(PortList, HungUpTtyStaysOffLineAndItsNameLeadsNowhere) {
  for (int type : {PortTypeSerial, PortTypeBluetooth}) {
    SCOPED_TRACE(type);
    StartPrinter(6);
    const int id = mng_->Create(type, type == PortTypeSerial ? "COM6:115200:8:0:0:0" : "COM6");
    ASSERT_EQ(mng_->OpenPort(id, 0), 1);
    auto count = [&](const char* text) { return env_.CountLog("PortCom", text); };
    const int off0 = count("Serial Off-line signal");
    const int retry0 = count("retry :Success");

    const std::string moved = sim_->DropLink();
    ASSERT_FALSE(moved.empty());
    ASSERT_TRUE(porttest::WaitFor([&] { return count("Serial Off-line signal") == off0 + 1; }));
    EXPECT_FALSE(mng_->IsConnected(id));
    const Bytes cmd = kIdentifyModel;
    EXPECT_LT(mng_->Write(id, cmd.data(), 3), 3);

    // COM6 now leads to a live pty; wait for a reopen attempt after that.
    env_.Link(6, moved);
    sim_->ClearReceived();
    const int failed = count("port is INVALID_HANDLE_VALUE");
    ASSERT_TRUE(porttest::WaitFor([&] { return count("port is INVALID_HANDLE_VALUE") > failed; }, 10000));
    EXPECT_LT(mng_->Write(id, cmd.data(), 3), 3);
    EXPECT_FALSE(mng_->IsConnected(id));
    EXPECT_TRUE(sim_->Received().empty());
    EXPECT_EQ(count("retry :Success"), retry0);
    EXPECT_EQ(count("Serial Off-line signal"), off0 + 1);
    mng_->ClosePort(id, 0);
    mng_->Remove(id, 0);
    sim_.reset();
  }
}

}  // namespace
