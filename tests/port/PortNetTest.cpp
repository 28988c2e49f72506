#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TRVQueue.h"
#include "foundation/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Icmp.h"
#include "platform/Socket.h"
#include "port/PortNet.h"
#include "printersim/Simulator.h"

namespace {

struct PowerLog {
  std::atomic<int> online{0};
  std::atomic<int> offline{0};
};

void OnPower(void* context, bool online) {
  auto* log = static_cast<PowerLog*>(context);
  (online ? log->online : log->offline)++;
}

// The network port with its device 0 switched on and a power-status watch,
// as the port list manager and the device connection set it up.
class WatchedPortNet : public CPortNet {
 public:
  explicit WatchedPortNet(int id) {
    portId = id;
    portType = PortTypeEthernet;
  }
  bool OpenWatched(const std::string& name) {
    portName = name.c_str();
    CreateDeviceOption(portType, portName);
    if (!OpenPort()) return false;
    SetUseDevice(0, true);
    std::lock_guard<decltype(queueLock)> g(queueLock);
    if (parser_) parser_->SetPowerStatusListener(0, &OnPower, &power);
    return true;
  }
  PowerLog power;
};

template <class Pred>
bool WaitUntil(Pred pred, int ms) {
  const std::uint64_t start = platform::TickCountMs();
  while (!pred()) {
    if (platform::TickCountMs() - start > static_cast<std::uint64_t>(ms)) return false;
    platform::SleepMs(20);
  }
  return true;
}

std::string Name(int tcpPort) {
  return "127.0.0.1:" + std::to_string(tcpPort);
}

// Asks the printer for its model name through the port: "_<model>\0".
std::string AskModel(CPortNet& port) {
  port.ClearQueue(0);
  const std::uint8_t command[3] = {0x1D, 0x49, 0x43};
  if (port.Write(command, 3, 0) != 3) return "<write failed>";
  CTRVQueue reply;
  const int n = port.Read(reply, 8, 3000, 0);
  return std::string(reinterpret_cast<const char*>(reply.GetData()), static_cast<std::size_t>(n));
}

const std::string kElmReply("_MX-Elm\0", 8);

// Every test port writes its trace to one temporary folder, so that tests can
// look for the lines the port writes.
class PortNetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/velmara-portnet-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    folder_ = dir != nullptr ? dir : "/tmp";
    CTraceLog::Register(kTraceGeneral, 2, "General", folder_.c_str());
  }
  void SetUp() override {
    id_ = nextId_++;
    CTraceLog::Register(id_, 2, ("PortNet" + std::to_string(id_)).c_str(), folder_.c_str());
  }
  void TearDown() override { CTraceLog::Unregister(id_); }

  std::string TraceText() const {
    std::ifstream in(CTraceLog::Folder().Str() + "/" + CTraceLog::FileNameOf(id_).Str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int id_ = 0;
  static inline int nextId_ = 300;
  static inline std::string folder_;
};

TEST(PortNetName, ParsesTheNetworkGrammar) {
  struct Case {
    const char* name;
    bool ok;
    const char* address;
    int port;
  };
  const Case cases[] = {
      {"10.0.0.5", true, "10.0.0.5", 9100},
      {"10.0.0.5:9101", true, "10.0.0.5", 9101},
      {"127.0.0.1:65535", true, "127.0.0.1", 65535},
      {"10.0.0.256:9100", false, "", 0},
      {"10.0.0:9100", false, "", 0},
      {"printer:9100", false, "", 0},
      {"10.0.0.5:0", false, "", 0},
      {"10.0.0.5:-4", false, "", 0},
      {"10.0.0.5:70000", false, "", 0},  // would wrap to another TCP port
  };
  for (const Case& c : cases) {
    CPortNet port;
    port.CreateDeviceOption(PortTypeWifi, "1.2.3.4");
    EXPECT_EQ(port.CreateDeviceOption(PortTypeWifi, c.name), c.ok) << c.name;
    EXPECT_EQ(port.m_physicalPortName, c.address) << c.name;  // emptied on failure
    if (c.ok) {
      EXPECT_EQ(port.TcpPort(), c.port) << c.name;
    }
  }
}

TEST_F(PortNetTest, IdentifiesThePrinterWithAndWithoutPingCheck) {
  for (const bool ping : {true, false}) {
    printersim::Simulator sim;
    const int tcp = sim.StartTcp();
    ASSERT_GT(tcp, 0);
    WatchedPortNet port(id_);
    port.SetUsePingCheck(ping);
    ASSERT_TRUE(port.OpenWatched(Name(tcp)));
    EXPECT_TRUE(port.IsConnected());
    EXPECT_EQ(AskModel(port), kElmReply) << "ping check " << ping;
    EXPECT_TRUE(port.IsAlive());
    port.ClosePort();
    EXPECT_FALSE(port.IsOpen());
    // A closed port refuses to write.
    const std::uint8_t b = 0;
    EXPECT_EQ(port.WritePort(&b, 1, 0), -1);
    EXPECT_EQ(port.Write(&b, 1, 0), 0);
  }
}

TEST_F(PortNetTest, LargeWritesArriveWholeAndInOrder) {
  printersim::Simulator sim;
  const int tcp = sim.StartTcp();
  WatchedPortNet port(id_);
  port.useWriteNullByte = false;
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  std::vector<std::uint8_t> data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>('A' + i % 26);
  EXPECT_EQ(port.Write(data.data(), static_cast<int>(data.size()), -1), static_cast<int>(data.size()));
  ASSERT_TRUE(sim.WaitForReceived(data.size(), 10000));
  const std::vector<std::uint8_t> got = sim.Received();
  ASSERT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  port.ClosePort();
}

TEST_F(PortNetTest, ReconnectsAfterThePrinterDropsTheLink) {
  printersim::Simulator sim;
  const int tcp = sim.StartTcp();
  WatchedPortNet port(id_);
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  ASSERT_EQ(AskModel(port), kElmReply);

  sim.DropLink();
  ASSERT_TRUE(WaitUntil([&] { return port.power.online.load() >= 1; }, 15000));
  EXPECT_TRUE(port.IsConnected());
  EXPECT_FALSE(port.ReconnectPending());
  EXPECT_EQ(AskModel(port), kElmReply);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("receive FIN packet="), std::string::npos);
  EXPECT_NE(trace.find("Socket is close and sleep"), std::string::npos);
  EXPECT_NE(trace.find("Socket reopen success. power status on-line"), std::string::npos);
  port.ClosePort();
}

TEST_F(PortNetTest, VanishedPrinterIsOfflineUntilItComesBack) {
  auto sim = std::make_unique<printersim::Simulator>();
  const int tcp = sim->StartTcp();
  WatchedPortNet port(id_);
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  ASSERT_EQ(AskModel(port), kElmReply);

  // The printer goes away (loopback still answers pings): the reconnect is
  // refused and the port reports off-line instead of pretending.
  sim.reset();
  ASSERT_TRUE(WaitUntil([&] { return port.GetConnectStatus() == ConnectStatusOffline; }, 15000));
  EXPECT_FALSE(port.IsConnected());
  EXPECT_GE(port.power.offline.load(), 1);
  const std::uint8_t command[3] = {0x1D, 0x49, 0x43};
  EXPECT_LT(port.Write(command, 3, 0), 3);
  CTRVQueue reply;
  EXPECT_EQ(port.Read(reply, 8, 300, 0), 0);

  // It comes back on the same TCP port: the read thread reconnects by itself.
  printersim::Simulator back;
  ASSERT_EQ(back.StartTcp(tcp), tcp);
  // The status turns on-line just before the listeners hear of it.
  ASSERT_TRUE(WaitUntil([&] { return port.power.online.load() >= 1; }, 15000));
  EXPECT_TRUE(port.IsConnected());
  EXPECT_EQ(AskModel(port), kElmReply);
  port.ClosePort();
}

TEST_F(PortNetTest, UnansweredPingsTakeThePortOfflineUntilThePrinterAnswersAgain) {
  if (!platform::EchoAvailable()) GTEST_SKIP() << "no ICMP socket on this system";
  printersim::Simulator sim;
  const int tcp = sim.StartTcp();
  WatchedPortNet port(id_);
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  ASSERT_EQ(AskModel(port), kElmReply);

  // Loopback always answers, so a reply limit below any round trip stands
  // for a printer that was switched off.
  port.SetAliveCheckOption(2000, -1, 3);
  ASSERT_TRUE(WaitUntil([&] { return port.power.offline.load() >= 1; }, 10000));
  EXPECT_FALSE(port.IsConnected());
  EXPECT_FALSE(port.IsAlive());
  const std::uint8_t command[3] = {0x1D, 0x49, 0x43};
  EXPECT_EQ(port.WritePort(command, 3, 0), -1);
  std::string trace = TraceText();
  EXPECT_NE(trace.find("2 ping check fail"), std::string::npos);
  EXPECT_NE(trace.find("Ping fail."), std::string::npos);
  EXPECT_NE(trace.find("power status off-line"), std::string::npos);

  // Switched on again: the next good ping reconnects.
  port.SetAliveCheckOption(2000, 800, 3);
  // The status turns on-line just before the listeners hear of it.
  ASSERT_TRUE(WaitUntil([&] { return port.power.online.load() >= 1; }, 15000));
  EXPECT_TRUE(port.IsConnected());
  EXPECT_EQ(AskModel(port), kElmReply);
  trace = TraceText();
  EXPECT_NE(trace.find("Socket is close and sleep"), std::string::npos);
  EXPECT_NE(trace.find("Socket reopen success. power status on-line"), std::string::npos);
  port.ClosePort();
}

TEST_F(PortNetTest, WithoutIcmpTheConnectionDecidesWhetherThePrinterLives) {
  ::setenv("VELMARA_ICMP", "off", 1);  // as on a system that opens no ICMP socket
  auto sim = std::make_unique<printersim::Simulator>();
  const int tcp = sim->StartTcp();
  WatchedPortNet port(id_);
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  EXPECT_EQ(AskModel(port), kElmReply);
  EXPECT_FALSE(port.PingAvailable());
  EXPECT_TRUE(port.IsAlive());
  EXPECT_TRUE(port.IsConnected());

  // The link still goes off-line and comes back by what the socket shows.
  sim.reset();
  EXPECT_TRUE(WaitUntil([&] { return port.GetConnectStatus() == ConnectStatusOffline; }, 15000));
  printersim::Simulator back;
  ASSERT_EQ(back.StartTcp(tcp), tcp);
  EXPECT_TRUE(WaitUntil([&] { return port.IsConnected(); }, 15000));
  EXPECT_EQ(AskModel(port), kElmReply);
  port.ClosePort();
  ::unsetenv("VELMARA_ICMP");
}

TEST_F(PortNetTest, PrinterThatClosesTheFirstConnectionIsCalledASecondTime) {
  int tcp = 0;
  const platform::SocketHandle listener = platform::OpenTcpListener(platform::LoopbackAddress(), 0, &tcp, nullptr);
  ASSERT_NE(listener, platform::kInvalidSocket);
  std::atomic<int> accepted{0};
  std::atomic<bool> stop{false};
  std::thread printer([&] {
    platform::SocketHandle kept = platform::kInvalidSocket;
    while (!stop.load()) {
      const platform::SocketHandle c = platform::AcceptConnection(listener, 50, nullptr);
      if (c == platform::kInvalidSocket) continue;
      if (++accepted == 1) {
        platform::CloseSocket(c, nullptr);  // busy with an earlier client
      } else if (kept == platform::kInvalidSocket) {
        kept = c;
      } else {
        platform::CloseSocket(c, nullptr);
      }
    }
    if (kept != platform::kInvalidSocket) platform::CloseSocket(kept, nullptr);
  });

  WatchedPortNet port(id_);
  port.SetUsePingCheck(false);
  EXPECT_TRUE(port.OpenWatched(Name(tcp)));
  EXPECT_TRUE(port.IsConnected());
  EXPECT_EQ(accepted.load(), 2);
  EXPECT_NE(TraceText().find("second call"), std::string::npos);
  port.ClosePort();
  stop = true;
  printer.join();
  platform::CloseSocket(listener, nullptr);
}

TEST_F(PortNetTest, OpenFailsWhenNobodyListens) {
  int tcp = 0;
  const platform::SocketHandle listener = platform::OpenTcpListener(platform::LoopbackAddress(), 0, &tcp, nullptr);
  platform::CloseSocket(listener, nullptr);  // a port known to be free
  WatchedPortNet port(id_);
  EXPECT_FALSE(port.OpenWatched(Name(tcp)));
  EXPECT_FALSE(port.IsConnected());
  EXPECT_NE(TraceText().find("-fail to connected. retry(1)"), std::string::npos);
  port.ClosePort();
}

TEST_F(PortNetTest, IdleLinkIsProbedWithZeroBytesOnlyWhenAllowed) {
  for (const bool probe : {false, true}) {
    printersim::Simulator sim;
    const int tcp = sim.StartTcp();
    WatchedPortNet port(id_);
    port.useWriteNullByte = probe;
    ASSERT_TRUE(port.OpenWatched(Name(tcp)));
    if (probe) {
      EXPECT_TRUE(WaitUntil([&] { return sim.NullProbeCount() >= 2; }, 5000));
    } else {
      platform::SleepMs(1200);  // more than two probe intervals of idle time
      EXPECT_EQ(sim.NullProbeCount(), 0u);
    }
    EXPECT_TRUE(sim.Received().empty());  // nothing but probes went out
    EXPECT_TRUE(port.IsConnected());
    port.ClosePort();
  }
}

TEST_F(PortNetTest, ClosingNeverWaitsOnABlockedReader) {
  printersim::Simulator sim;
  printersim::Faults silent;
  silent.silent = true;
  sim.SetFaults(silent);
  const int tcp = sim.StartTcp();
  WatchedPortNet port(id_);
  port.SetReadTimeout(600000);  // the reader sits in its wait for the socket
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(port.OpenWatched(Name(tcp)));  // reopens after each close
    EXPECT_TRUE(port.IsConnected());
    platform::SleepMs(100);
    port.ClosePort();
    EXPECT_FALSE(port.IsOpen());
  }
}

}  // namespace
