#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "discovery/NetHelper.h"
#include "foundation/TRVQueue.h"
#include "foundation/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Icmp.h"
#include "platform/Socket.h"
#include "port/PortNet.h"
#include "printersim/Simulator.h"
#include "tests/support/ScopedEnv.h"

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

// Asks for the firmware version ("_<version>\0", 14 bytes from the
// simulator): a reply of another length is some other command's.
int AskFirmwareLength(CPortNet& port) {
  port.ClearQueue(0);
  const std::uint8_t command[3] = {0x1D, 0x49, 0x41};
  if (port.Write(command, 3, 0) != 3) return -1;
  CTRVQueue reply;
  port.Read(reply, 14, 3000, 0);
  // Anything more that comes soon after is a stale or foreign reply.
  CTRVQueue more;
  port.ReadQueue(more, 1, 50, 0);
  return reply.GetLength() + more.GetLength();
}

// A peer that takes the connection and then does with it what the test
// says: it never reads unless told to, and its receive buffer is small, so
// that the port's bytes pile up unsent on the port's side.
class RawPeer {
 public:
  RawPeer() {
    EXPECT_EQ(platform::OpenTcpListener(platform::LoopbackAddress(), 0, &listener_, &port_, nullptr),
              platform::SocketResult::Ok);
    const int small = 4096;
    ::setsockopt(static_cast<int>(listener_), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  ~RawPeer() {
    if (conn_ != platform::kInvalidSocket) platform::CloseSocket(conn_, nullptr);
    platform::CloseSocket(listener_, nullptr);
  }
  int Port() const { return port_; }
  // Takes the port's connection (made by its OpenPort in the meantime).
  bool Accept() { return platform::AcceptConnection(listener_, 3000, &conn_, nullptr) == platform::SocketResult::Ok; }
  platform::SocketHandle Conn() const { return conn_; }
  // Reads until the port ends the connection: the bytes, and whether it
  // ended in order (false: reset or time-out).
  std::vector<std::uint8_t> ReadToEnd(bool* orderly, int timeoutMs = 10000) {
    std::vector<std::uint8_t> got;
    *orderly = false;
    const std::uint64_t start = platform::TickCountMs();
    std::uint8_t buf[8192];
    while (platform::TickCountMs() - start < static_cast<std::uint64_t>(timeoutMs)) {
      if (platform::WaitReadable(conn_, 100, nullptr) != platform::SocketResult::Ok) continue;
      int n = 0;
      const platform::SocketResult result = platform::Receive(conn_, buf, sizeof buf, &n, nullptr);
      if (result == platform::SocketResult::Ok) {
        got.insert(got.end(), buf, buf + n);
      } else if (result == platform::SocketResult::Closed) {
        *orderly = true;
        break;
      } else if (result != platform::SocketResult::WouldBlock) {
        break;
      }
    }
    return got;
  }

 private:
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  platform::SocketHandle conn_ = platform::kInvalidSocket;
  int port_ = 0;
};

int ElapsedMsSince(std::chrono::steady_clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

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
      {"10.0.0.5:70000", false, "", 0},        // would wrap to another TCP port
      {"127.0.0.1:4294976396", false, "", 0},  // 9100 + 2^32: read as a wrapped int it would be 9100
      {"127.0.0.1:99999999999999999999", false, "", 0},
      {"017.0.0.1:9100", true, "017.0.0.1", 9100},  // the address reads as decimal 17.0.0.1
      {"0177.0.0.1:9100", false, "", 0},            // no part has four digits
      {"1..2.3.4:9100", false, "", 0},              // an empty part is no address
      {"4294967423.0.0.1", false, "", 0},           // 2^32 + 127 is no address part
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
  // The check and the connect read leading zeros alike: as decimal.
  const std::uint32_t address = CNetHelper::ToAddress("017.0.0.1");
  const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&address);
  EXPECT_EQ(bytes[0], 17);
  EXPECT_EQ(bytes[3], 1);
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
  // The status turns off-line just before the listeners hear of it.
  sim.reset();
  ASSERT_TRUE(WaitUntil([&] { return port.power.offline.load() >= 1; }, 15000));
  EXPECT_EQ(port.GetConnectStatus(), ConnectStatusOffline);
  EXPECT_FALSE(port.IsConnected());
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

// Pings that all fail (a reply limit below any round trip stands for ICMP
// dropped on the way) never take off-line a printer that answers on its
// connection; every exchange gets its own reply, also after idle spells
// longer than the ping interval. The rule itself, with and without probes,
// is tabled on fake time (NetLinkRulesTest); whether a ping that goes
// unanswered while the connection is silent takes the port off-line is shown
// in a private network namespace (PortNetNamespaceTest).
TEST_F(PortNetTest, UnansweredPingsNeverTakeAnAnsweringPrinterOffline) {
  printersim::Simulator sim;
  const int tcp = sim.StartTcp();
  WatchedPortNet port(id_);
  port.SetAliveCheckOption(2000, -1, 3);
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  for (int round = 0; round < 6; ++round) {
    EXPECT_EQ(AskModel(port), kElmReply) << round;
    EXPECT_EQ(AskFirmwareLength(port), 14) << round;
    if (round % 2 == 1) platform::SleepMs(1200);  // idle: longer than the ping interval
  }
  EXPECT_TRUE(port.IsConnected());
  EXPECT_TRUE(port.IsAlive());
  EXPECT_EQ(port.power.offline.load(), 0);
  port.ClosePort();
}

TEST_F(PortNetTest, WithoutIcmpTheConnectionDecidesWhetherThePrinterLives) {
  const ScopedEnv noIcmp("VELMARA_ICMP", "off");  // as on a system that opens no ICMP socket
  auto sim = std::make_unique<printersim::Simulator>();
  const int tcp = sim->StartTcp();
  WatchedPortNet port(id_);
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  EXPECT_EQ(AskModel(port), kElmReply);
  EXPECT_TRUE(port.IsAlive());
  EXPECT_TRUE(port.IsConnected());

  // The link still goes off-line and comes back by what the socket shows.
  sim.reset();
  EXPECT_TRUE(WaitUntil([&] { return port.GetConnectStatus() == ConnectStatusOffline; }, 15000));
  printersim::Simulator back;
  ASSERT_EQ(back.StartTcp(tcp), tcp);
  EXPECT_TRUE(WaitUntil([&] { return port.IsConnected(); }, 15000));
  EXPECT_EQ(AskModel(port), kElmReply);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("connection checks only"), std::string::npos);
  EXPECT_EQ(trace.find("ping check fail"), std::string::npos);
  port.ClosePort();
}

TEST_F(PortNetTest, PrinterThatClosesTheFirstConnectionIsCalledASecondTime) {
  int tcp = 0;
  platform::SocketHandle listener = platform::kInvalidSocket;
  ASSERT_EQ(platform::OpenTcpListener(platform::LoopbackAddress(), 0, &listener, &tcp, nullptr),
            platform::SocketResult::Ok);
  std::atomic<int> accepted{0};
  std::atomic<bool> stop{false};
  std::thread printer([&] {
    platform::SocketHandle kept = platform::kInvalidSocket;
    while (!stop.load()) {
      platform::SocketHandle c = platform::kInvalidSocket;
      if (platform::AcceptConnection(listener, 50, &c, nullptr) != platform::SocketResult::Ok) continue;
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
  platform::SocketHandle listener = platform::kInvalidSocket;
  ASSERT_EQ(platform::OpenTcpListener(platform::LoopbackAddress(), 0, &listener, &tcp, nullptr),
            platform::SocketResult::Ok);
  platform::CloseSocket(listener, nullptr);  // a port known to be free
  WatchedPortNet port(id_);
  EXPECT_FALSE(port.OpenWatched(Name(tcp)));
  EXPECT_FALSE(port.IsConnected());
  EXPECT_NE(TraceText().find("-fail to connected. retry(1)"), std::string::npos);
  port.ClosePort();
}

// When a probe may go out (idle, not switched off, never near a write) is
// tabled on fake time (NetLinkRulesTest); here the zero bytes reach the
// printer and nothing else does.
TEST_F(PortNetTest, IdleLinkIsProbedWithZeroBytes) {
  printersim::Simulator sim;
  const int tcp = sim.StartTcp();
  WatchedPortNet port(id_);
  ASSERT_TRUE(port.useWriteNullByte.load());
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  EXPECT_TRUE(WaitUntil([&] { return sim.NullProbeCount() >= 2; }, 5000));
  EXPECT_TRUE(sim.Received().empty());  // nothing but probes went out
  EXPECT_TRUE(port.IsConnected());
  port.ClosePort();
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

// 1 MB written in 4096-byte pieces with short gaps, as File Transfer and the
// NV download write while the window handles its messages: with the link
// probe on, not one zero byte lands between the pieces.
TEST_F(PortNetTest, ProbeNeverLandsInsideAPiecewiseTransfer) {
  printersim::Options o;
  o.takeNullProbes = false;  // every byte counts, a probe as well
  printersim::Simulator sim(o);
  const int tcp = sim.StartTcp();
  WatchedPortNet port(id_);
  ASSERT_TRUE(port.useWriteNullByte.load());
  ASSERT_TRUE(port.OpenWatched(Name(tcp)));
  std::vector<std::uint8_t> data(1 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>('A' + i % 26);
  for (std::size_t done = 0, piece = 0; done < data.size(); done += 4096, ++piece) {
    ASSERT_EQ(port.Write(data.data() + done, 4096, 1), 4096);
    platform::SleepMs(1 + static_cast<int>(piece % 5));
  }
  ASSERT_TRUE(sim.WaitForReceived(data.size(), 10000));
  const std::vector<std::uint8_t> got = sim.Received();
  ASSERT_GE(got.size(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin())) << "a stray byte inside the transfer";
  // Probes again once the link has gone idle.
  EXPECT_TRUE(WaitUntil([&] { return sim.Received().size() > data.size(); }, 3000));
  port.ClosePort();
}

// A printer that stops reading holds a write no longer than the write window
// (2000 ms by default), however many pieces the write has.
TEST_F(PortNetTest, WriteToAStalledPeerEndsWithinTheWindow) {
  RawPeer peer;
  WatchedPortNet port(id_);
  port.SetUsePingCheck(false);
  ASSERT_TRUE(port.OpenWatched(Name(peer.Port())));
  ASSERT_TRUE(peer.Accept());
  const std::vector<std::uint8_t> data(8 << 20, 0x41);
  const auto start = std::chrono::steady_clock::now();
  const int written = port.Write(data.data(), static_cast<int>(data.size()), 1);
  const int ms = ElapsedMsSince(start);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(data.size()));
  EXPECT_LT(ms, 6000) << "well under the 12 s of a window per piece plus a stall limit";
  port.ClosePort();
}

// The printer stops reading with bytes still unsent, then closes its side:
// closing the port does not wait for those bytes (it waited 5 s, lingering).
TEST_F(PortNetTest, CloseAfterAStalledPeersFinDoesNotWait) {
  RawPeer peer;
  WatchedPortNet port(id_);
  port.SetUsePingCheck(false);
  port.SetWriteRetryOption(50, 300);
  ASSERT_TRUE(port.OpenWatched(Name(peer.Port())));
  ASSERT_TRUE(peer.Accept());
  const std::vector<std::uint8_t> data(4 << 20, 0x41);
  ASSERT_LT(port.Write(data.data(), static_cast<int>(data.size()), 1), static_cast<int>(data.size()));
  ::shutdown(static_cast<int>(peer.Conn()), SHUT_WR);
  ASSERT_TRUE(WaitUntil([&] { return TraceText().find("receive FIN packet=") != std::string::npos; }, 5000));
  platform::SleepMs(200);  // the read thread is closing the connection by now
  const auto start = std::chrono::steady_clock::now();
  port.ClosePort();
  EXPECT_LT(ElapsedMsSince(start), 2000) << "well under the 5 s of a lingering close";
  EXPECT_FALSE(port.IsOpen());
}

// Closing ends the connection in order: bytes the port reported written but
// the printer has not read yet still reach it, also when the printer had
// sent bytes that nobody read (closing over those would reset the link).
TEST_F(PortNetTest, CloseLetsThePrinterReadWhatWasWritten) {
  RawPeer peer;
  WatchedPortNet port(id_);
  port.useReadThread = false;  // the printer's bytes stay unread in the socket
  port.SetUsePingCheck(false);
  ASSERT_TRUE(port.OpenWatched(Name(peer.Port())));
  ASSERT_TRUE(peer.Accept());
  const std::uint8_t status[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(::send(static_cast<int>(peer.Conn()), status, sizeof status, 0), 10);
  std::vector<std::uint8_t> data(12000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(port.Write(data.data(), static_cast<int>(data.size()), 1), static_cast<int>(data.size()));
  platform::SleepMs(50);  // the status bytes have surely arrived
  port.ClosePort();
  bool orderly = false;
  const std::vector<std::uint8_t> got = peer.ReadToEnd(&orderly);
  EXPECT_TRUE(orderly);
  EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
}

}  // namespace
