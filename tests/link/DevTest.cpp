#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TraceLog.h"
#include "link/AppFlags.h"
#include "link/Dev.h"
#include "link/src/PortFacadeTesting.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Socket.h"
#include "port/PortListMng.h"
#include "printersim/Simulator.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/SimAttach.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
const std::uint8_t kGsIC[] = {0x1D, 0x49, 0x43};
const std::uint8_t kGsIA[] = {0x1D, 0x49, 0x41};
const std::uint8_t kUnderscore[] = {0x5F};
const std::uint8_t kNul[] = {0x00};

// A CDev pointed at a simulated printer over a pty (as COM7 through the COM
// links) or over loopback TCP.
class DevOnSim : public ::testing::TestWithParam<Transport> {
 protected:
  void TearDown() override {
    dev_.Close();
    sim_.reset();
  }
  void Start(printersim::Faults faults = {}) {
    printersim::Options o;
    o.faults = faults;
    o.firmware = "V1.02 090216";
    sim_ = std::make_unique<printersim::Simulator>(o);
    ASSERT_TRUE(AttachToSimulator(*sim_, GetParam(), env_, dev_.m_settings));
    ASSERT_TRUE(dev_.Open());
  }
  std::string Text(const std::uint8_t* p, int n) { return std::string(reinterpret_cast<const char*>(p), n); }

  porttest::Env env_;
  std::unique_ptr<printersim::Simulator> sim_;
  CDev dev_;
};

TEST_P(DevOnSim, IdentificationExchange) {
  Start();
  std::uint8_t out[64] = {};
  int n = dev_.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out);
  EXPECT_EQ(Text(out, n), std::string("_MX-Elm\0", 8));
  n = dev_.Transact(kGsIA, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out);
  EXPECT_EQ(Text(out, n), std::string("_V1.02 090216\0", 14));
  const auto log = sim_->CommandLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "GS I C");
  EXPECT_EQ(log.back(), "GS I A");
}

// Header, end pattern and expected length in the combinations the printer
// services use, with the printer answering whole, byte by byte, or with a
// stray byte before its reply.
TEST_P(DevOnSim, ReplyCollectionCases) {
  struct Case {
    const char* name;
    bool split, stray;
    const std::uint8_t* header;
    int headerLen;
    const std::uint8_t* end;
    int endLen;
    int expected;
    std::string reply;
  };
  const std::uint8_t kM[] = {'M'};
  const std::uint8_t kElm[] = {'E', 'l', 'm'};
  const Case cases[] = {
      {"header and end", false, false, kUnderscore, 1, kNul, 1, -1, std::string("_MX-Elm\0", 8)},
      {"stray byte dropped before the header", false, true, kUnderscore, 1, kNul, 1, -1, std::string("_MX-Elm\0", 8)},
      {"split reply", true, false, kUnderscore, 1, kNul, 1, -1, std::string("_MX-Elm\0", 8)},
      {"split with stray", true, true, kUnderscore, 1, kNul, 1, -1, std::string("_MX-Elm\0", 8)},
      {"header inside the reply", false, false, kM, 1, kNul, 1, -1, std::string("MX-Elm\0", 7)},
      {"multi-byte end pattern", true, false, nullptr, 0, kElm, 3, -1, "_MX-Elm"},
      {"expected length", true, false, nullptr, 0, nullptr, 0, 4, "_MX-"},  // and whatever else the fetch brought
      {"end pattern only after the length", false, false, nullptr, 0, kNul, 1, 8, std::string("_MX-Elm\0", 8)},
      {"header and length", true, true, kUnderscore, 1, nullptr, 0, 3, "_MX"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printersim::Faults f;
    f.splitReplies = c.split;
    f.strayByteBeforeReply = c.stray;
    f.strayByte = 0x00;
    sim_->SetFaults(f);
    std::uint8_t out[64] = {};
    const int n =
        dev_.TransactExpect(kGsIC, 3, 1500, c.header, c.headerLen, c.end, c.endLen, c.expected, out, sizeof out);
    if (c.end == nullptr) {
      // A length alone completes the reply with the rest of the same fetch.
      ASSERT_GE(n, static_cast<int>(c.reply.size()));
      EXPECT_EQ(Text(out, static_cast<int>(c.reply.size())), c.reply);
      EXPECT_EQ(Text(out, n), std::string("_MX-Elm\0", 8).substr(0, n));
    } else {
      EXPECT_EQ(Text(out, n), c.reply);
    }
    // Let the tail of a reply cut short (by a pattern inside it) arrive
    // before the next exchange clears the input.
    porttest::WaitFor([] { return false; }, 60);
  }
}

// Without header, end pattern or length the exchange ends with what the
// first fetch brought: at most the reply, at least one byte.
TEST_P(DevOnSim, NoCompletionRuleTakesTheFirstFetch) {
  Start();
  std::uint8_t out[64] = {};
  const int n = dev_.Transact(kGsIC, 3, 1500, nullptr, 0, nullptr, 0, out, sizeof out);
  ASSERT_GE(n, 1);
  EXPECT_EQ(Text(out, n), std::string("_MX-Elm\0", 8).substr(0, n));
}

TEST_P(DevOnSim, SilentPrinterTimesOutWithNothing) {
  printersim::Faults f;
  f.silent = true;
  Start(f);
  std::uint8_t out[8] = {};
  EXPECT_EQ(dev_.Transact(kGsIC, 3, 300, kUnderscore, 1, kNul, 1, out, sizeof out), 0);
  // A reply that arrives after the time-out is gone before the next exchange.
  f.silent = false;
  f.replyDelayMs = 400;
  sim_->SetFaults(f);
  EXPECT_EQ(dev_.Transact(kGsIC, 3, 100, kUnderscore, 1, kNul, 1, out, sizeof out), 0);
  porttest::WaitFor([] { return false; }, 500);
  f.replyDelayMs = 0;
  sim_->SetFaults(f);
  const int n = dev_.Transact(kGsIA, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out);
  EXPECT_EQ(Text(out, n), std::string("_V1.02 0", 8));  // cut at 8, not the stale model reply
}

// The output area is never written past; the rest of the reply is drained.
TEST_P(DevOnSim, LongReplyIsCutAtTheOutputArea) {
  Start();
  std::uint8_t area[16];
  std::memset(area, 0xEE, sizeof area);
  const int n = dev_.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, area, 4);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(Text(area, 4), "_MX-");
  for (int i = 4; i < 16; ++i) EXPECT_EQ(area[i], 0xEE) << i;
  EXPECT_EQ(dev_.Transact(nullptr, 0, 200, nullptr, 0, nullptr, 0, area, 16), 0);  // nothing left over
  EXPECT_EQ(dev_.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, nullptr, 0), 0);
}

// A printer that disappears mid-exchange ends the exchange at its time-out
// and the next write fails; nothing hangs.
TEST_P(DevOnSim, PrinterVanishes) {
  printersim::Faults f;
  f.replyDelayMs = 200;
  Start(f);
  std::uint8_t out[16] = {};
  std::thread killer([&] {
    porttest::WaitFor([] { return false; }, 50);
    sim_->Stop();
  });
  EXPECT_EQ(dev_.Transact(kGsIC, 3, 1000, kUnderscore, 1, kNul, 1, out, sizeof out), 0);
  killer.join();
  const int id = dev_.m_portFacade.GetPortId();
  EXPECT_TRUE(porttest::WaitFor([&] { return !CPortListMng::GetInstance()->IsConnected(id); }, 8000));
  int r = 0;
  porttest::WaitFor(
      [&] {
        r = dev_.Transact(kGsIC, 3, 100, kUnderscore, 1, kNul, 1, out, sizeof out);
        return r == -1;
      },
      8000);
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(dev_.Close());
  EXPECT_FALSE(dev_.IsOpen());
}

// Two connections naming one port share it from two threads: one sends the
// Bluetooth PIN command again and again while the other runs exchanges.
// Every command reaches the printer whole, every exchange gets its reply,
// and the dump of written bytes ("trace.bin") shows the PIN only as '*'.
TEST_P(DevOnSim, TwoThreadsShareOnePortsWrites) {
  const std::string marker = platform::ProgramFolder() + "/trace.bin";
  std::ofstream(marker) << "on\n";
  Start();
  CDev other;
  other.m_settings = dev_.m_settings;
  const bool opened = other.Open();
  std::filesystem::remove(marker);
  ASSERT_TRUE(opened);
  const int id = dev_.m_portFacade.GetPortId();
  ASSERT_EQ(other.m_portFacade.GetPortId(), id);
  ASSERT_TRUE(CTraceLog::IsRegistered(id + kTraceDumpOffset));
  // Dumps of earlier ports of the same kind may share the file's name (it
  // carries the minute the dump began): the test's log folder starts without.
  for (const auto& e : std::filesystem::directory_iterator(CTraceLog::Folder().Str())) {
    if (e.path().extension() == ".bin") std::filesystem::remove(e.path());
  }

  // US US p, security 1, connection 2, PIN "4711", name "MX".
  const std::uint8_t pinCommand[] = {0x1F, 0x1F, 0x70, '1', '2', '4', '7', '1', '1', 0x0D, 'M', 'X', 0x0D};
  const SecretRange pin{5, 4};
  constexpr int kRounds = 60;
  int pinsWritten = 0;
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (other.Write(pinCommand, sizeof pinCommand, pin) == static_cast<int>(sizeof pinCommand)) ++pinsWritten;
    }
  });
  int answered = 0;
  for (int i = 0; i < kRounds; ++i) {
    std::uint8_t out[16] = {};
    if (dev_.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out) == 8) ++answered;
  }
  writer.join();
  EXPECT_EQ(pinsWritten, kRounds);
  EXPECT_EQ(answered, kRounds);
  other.Close();

  // The dump holds the two commands, each whole, in some order.
  std::ifstream in(CTraceLog::Folder().Str() + "/" + CTraceLog::FileNameOf(id + kTraceDumpOffset).Str(),
                   std::ios::binary);
  const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string masked(reinterpret_cast<const char*>(pinCommand), sizeof pinCommand);
  masked.replace(pin.offset, pin.length, pin.length, '*');
  const std::string query(reinterpret_cast<const char*>(kGsIC), sizeof kGsIC);
  EXPECT_EQ(dump.find("4711"), std::string::npos);
  int pins = 0;
  int queries = 0;
  for (std::size_t at = 0; at < dump.size();) {
    if (dump.compare(at, masked.size(), masked) == 0) {
      ++pins;
      at += masked.size();
    } else if (dump.compare(at, query.size(), query) == 0) {
      ++queries;
      at += query.size();
    } else {
      ADD_FAILURE() << "unexpected bytes in the dump at " << at << ": "
                    << ::testing::PrintToString(dump.substr(at, 32));
      break;
    }
  }
  EXPECT_EQ(pins, kRounds);
  EXPECT_EQ(queries, kRounds);
  // The printer takes the last commands a moment after they were written.
  auto received = [&](const char* line) {
    const std::vector<std::string> log = sim_->CommandLog();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  };
  porttest::WaitFor([&] { return received("US US p sec=1 conn=2 pin=**** name=MX") >= kRounds; }, 3000);
  EXPECT_EQ(received("US US p sec=1 conn=2 pin=**** name=MX"), kRounds);
  EXPECT_EQ(received("GS I C"), kRounds);
}

INSTANTIATE_TEST_SUITE_P(Transports, DevOnSim, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

// The port name and type each interface gives the port list manager.
TEST(DevNames, InterfacesBuildTheirPortNames) {
  porttest::Env env;
  printersim::Simulator sim;
  const std::string slave = sim.StartPty();
  ASSERT_FALSE(slave.empty());
  env.Link(3, slave);
  const int tcp = sim.StartTcp(0);
  ASSERT_GT(tcp, 0);

  struct Case {
    int iface;
    const char* port;
    int baud, dataBits, parity, stopBits, flow, likeSerial;
    std::string name;
    int type;
  } cases[] = {
      {InterfaceSerial, "COM3", 9600, 8, 2, 2, 0, 1, "COM3:9600:8:2:2:0", PortTypeSerial},
      {InterfaceBluetooth, "COM3", 9600, 8, 0, 0, 0, 1, "COM3", PortTypeSerial},
      {InterfaceBluetooth, "COM3", 9600, 8, 0, 0, 0, 0, "COM3", PortTypeBluetooth},
      {InterfaceTcpIp, "NET127.0.0.1", tcp, 8, 0, 0, 0, 1, "127.0.0.1:" + std::to_string(tcp), PortTypeWifi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connectLikeSerial = c.likeSerial;
    CDev dev;
    dev.m_settings.interfaceCode = c.iface;
    dev.m_settings.port = c.port;
    dev.m_settings.baud = c.baud;
    dev.m_settings.dataBits = c.dataBits;
    dev.m_settings.parity = c.parity;
    dev.m_settings.stopBits = c.stopBits;
    dev.m_settings.flowControl = c.flow;
    ASSERT_TRUE(dev.Open());
    CPortInterface* port = CPortListMng::GetInstance()->SetObject("", dev.m_portFacade.GetPortId());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->portName.Str(), c.name);
    EXPECT_EQ(port->portType, c.type);
    EXPECT_TRUE(dev.Close());
  }
  connectLikeSerial = 1;

  CDev other;
  other.m_settings.interfaceCode = 7;
  EXPECT_FALSE(other.Open());
  EXPECT_TRUE(other.Close());  // never opened: nothing to do
  std::uint8_t out[4];
  EXPECT_EQ(other.Write(kGsIC, 3), 0);
  EXPECT_EQ(other.Transact(kGsIC, 3, 50, nullptr, 0, nullptr, 0, out, 4), -1);
}

// The bytes 00 41 37 31 00 against header "7" and end pattern NUL: what
// comes before the header is dropped, the header is kept.
TEST(DevExchange, BytesBeforeTheHeaderAreDropped) {
  porttest::Env env;
  porttest::RawPty pty;
  env.Link(4, pty.Slave());
  CDev dev;
  dev.m_settings.port = "COM4";
  ASSERT_TRUE(dev.Open());
  std::thread printer([&] {
    if (!pty.Receive(300).empty()) pty.Send({0x00, 0x41, 0x37, 0x31, 0x00});
  });
  const std::uint8_t header[] = {0x37};
  std::uint8_t out[16] = {};
  const int n = dev.Transact(kGsIA, 3, 1500, header, 1, kNul, 1, out, sizeof out);
  printer.join();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x37, 0x31, 0x00}));
  dev.Close();
}

// Two connections naming the same port share it; it closes with the last.
TEST(DevSharing, SamePortNameSharesThePort) {
  porttest::Env env;
  printersim::Simulator sim;
  env.Link(3, sim.StartPty());
  CDev a, b;
  a.m_settings.port = b.m_settings.port = "COM3";
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  EXPECT_EQ(a.m_portFacade.GetPortId(), b.m_portFacade.GetPortId());
  CPortInterface* port = CPortListMng::GetInstance()->SetObject("", a.m_portFacade.GetPortId());
  EXPECT_EQ(port->openCount, 2);
  EXPECT_EQ(port->refCount, 2);
  a.Close();
  EXPECT_TRUE(port->IsOpen());
  std::uint8_t out[16] = {};
  EXPECT_EQ(b.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out), 8);
  b.Close();
  EXPECT_EQ(CPortListMng::GetInstance()->PortCount(), 0);
}

// A Bluetooth-type port (type 4) reads fixed blocks instead of the count
// waiting; on a pty it answers as fast as a serial-type port on the same
// line (it used to take a read with nothing waiting for a hang-up and pause
// about 100 ms on every exchange).
TEST(DevExchange, BluetoothTypeAnswersLikeSerialType) {
  porttest::Env env;
  printersim::Simulator sim;
  env.Link(3, sim.StartPty());
  auto medianMs = [](CDev& dev) {
    std::vector<double> ms;
    std::uint8_t out[16] = {};
    for (int i = 0; i < 15; ++i) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(dev.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out), 8);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  double serial = 0;
  double bluetooth = 0;
  for (const int likeSerial : {1, 0}) {
    connectLikeSerial = likeSerial;
    CDev dev;
    dev.m_settings.interfaceCode = InterfaceBluetooth;
    dev.m_settings.port = "COM3";
    ASSERT_TRUE(dev.Open());
    (likeSerial != 0 ? serial : bluetooth) = medianMs(dev);
    dev.Close();
  }
  connectLikeSerial = 1;
  EXPECT_LT(bluetooth, serial + 40) << "serial-type " << serial << " ms, bluetooth-type " << bluetooth << " ms";
}

// The exchange's clock passes the deadline at the first look after the
// command, once the whole reply has been received: the reply is already
// there and must come back whole (it came back empty or cut).
class DeadlineAtArrival {
 public:
  DeadlineAtArrival(const CPortFacade& facade, int replyLength) {
    detail::SetExchangeClock([&facade, replyLength, calls = 0, arrived = false]() mutable {
      const std::uint64_t now = platform::TickCountMs();
      if (++calls == 1) return now;  // the exchange's start
      if (!arrived) {
        porttest::WaitFor(
            [&] { return CPortListMng::GetInstance()->ReadAvailable(facade.GetPortId(), 0) >= replyLength; }, 3000);
        arrived = true;
      }
      return now + 3600 * 1000;
    });
  }
  ~DeadlineAtArrival() { detail::SetExchangeClock({}); }
  DeadlineAtArrival(const DeadlineAtArrival&) = delete;
  DeadlineAtArrival& operator=(const DeadlineAtArrival&) = delete;
};

TEST(DevExchange, ReplyReceivedWhenTheDeadlinePassesIsWhole) {
  struct Case {
    const char* name;
    int length;
    bool endPattern;  // else the expected length
  };
  const Case cases[] = {{"8 bytes, end pattern", 8, true},
                        {"830 bytes, end pattern", 830, true},
                        {"181 bytes, expected length", 181, false}};
  porttest::Env env;
  porttest::RawPty pty;
  env.Link(4, pty.Slave());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes reply(static_cast<std::size_t>(c.length), 'x');
    reply.front() = '_';
    reply.back() = 0x00;
    CPortFacade facade;
    ASSERT_TRUE(facade.Open(PortTypeSerial, "COM4:115200:8:0:0:0"));
    const DeadlineAtArrival clock(facade, c.length);
    std::thread printer([&] {
      if (!pty.Receive(300).empty()) pty.Send(reply);
    });
    std::vector<std::uint8_t> out(1024);
    const int n =
        facade.Transact(0, kGsIC, 3, 500, c.endPattern ? -1 : c.length, kUnderscore, 1, c.endPattern ? kNul : nullptr,
                        c.endPattern ? 1 : 0, out.data(), static_cast<int>(out.size()), 0);
    printer.join();
    ASSERT_EQ(n, c.length);
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + n) == reply);
    facade.Close(0);
  }
}

// A printer that stops reading: the command cannot go out, and the exchange
// gives up within its own time-out instead of the write's window and stall
// limit (about 12 s for a 500 ms exchange).
TEST(DevExchange, StalledPrinterHoldsAnExchangeNoLongerThanItsTimeout) {
  porttest::Env env;
  int tcp = 0;
  platform::SocketHandle listener = platform::kInvalidSocket;
  ASSERT_EQ(platform::OpenTcpListener(platform::LoopbackAddress(), 0, &listener, &tcp, nullptr),
            platform::SocketResult::Ok);
  const int small = 4096;
  ::setsockopt(static_cast<int>(listener), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  CDev dev;
  dev.m_settings.interfaceCode = InterfaceTcpIp;
  dev.m_settings.port = "NET127.0.0.1";
  dev.m_settings.baud = tcp;
  ASSERT_TRUE(dev.Open());
  platform::SocketHandle printer = platform::kInvalidSocket;
  ASSERT_EQ(platform::AcceptConnection(listener, 3000, &printer, nullptr), platform::SocketResult::Ok);
  // Fill every buffer on the way: the printer reads nothing.
  const Bytes data(4 << 20, 0x41);
  const int id = dev.m_portFacade.GetPortId();
  ASSERT_LT(CPortListMng::GetInstance()->Write(id, data.data(), static_cast<int>(data.size()), 1),
            static_cast<int>(data.size()));
  std::uint8_t out[16] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dev.Transact(kGsIC, 3, 500, kUnderscore, 1, kNul, 1, out, sizeof out), -1);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(ms.count(), 2000) << "500 ms and a small margin";
  dev.Close();
  platform::CloseSocket(printer, nullptr);
  platform::CloseSocket(listener, nullptr);
}

}  // namespace
