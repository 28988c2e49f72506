/*
 * Tests the UDP discovery scanner against responders bound on loopback. It covers the two request
 * payloads it builds, its idle state, a full scan that sends both request kinds and records a
 * reply, and a scan limited by the request mask. The scanner is handed one made-up interface whose
 * address and broadcast are both loopback, so its requests reach the responders' ports given in
 * ScanOptions. Each responder runs a receive loop on its own thread and records requests under a
 * lock that the test thread reads through Requests().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/TRVUdpScanner.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

namespace {

// A device on loopback that records each request and answers it.
class LoopbackResponder {
 public:
  // Binding to port 0 lets the system pick a free port, read back by LocalPort for the scanner's
  // options; the receive thread starts only after that.
  explicit LoopbackResponder(std::string answer) : answer_(std::move(answer)) {
    EXPECT_EQ(platform::OpenUdpSocket(&socket_, nullptr), platform::SocketResult::Ok);
    EXPECT_EQ(platform::BindSocket(socket_, platform::LoopbackAddress(), 0, nullptr), platform::SocketResult::Ok);
    EXPECT_EQ(platform::LocalPort(socket_, &port_, nullptr), platform::SocketResult::Ok);
    thread_ = std::thread([this] { Run(); });
  }
  // Run sees stop_ within one 50 ms receive timeout, so join returns promptly; the socket is
  // closed only after the thread has stopped using it.
  ~LoopbackResponder() {
    stop_ = true;
    thread_.join();
    platform::CloseSocket(socket_, nullptr);
  }
  int Port() const { return port_; }
  // Returns a copy taken under the lock, so the caller can read it while Run keeps appending.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }

 private:
  // Every datagram received, whatever its content, is recorded and answered with the fixed answer,
  // sent back to the sender's address and port; a timeout or failed receive just loops back to
  // check stop_.
  void Run() {
    while (!stop_) {
      char buffer[256];
      std::uint32_t from = 0;
      int fromPort = 0;
      int n = 0;
      if (platform::ReceiveFrom(socket_, buffer, sizeof buffer, 50, &n, &from, &fromPort, nullptr) !=
          platform::SocketResult::Ok) {
        continue;
      }
      {
        std::lock_guard<std::mutex> g(lock_);
        // Exactly n bytes are stored, so the recorded payload has no terminator added.
        requests_.emplace_back(buffer, static_cast<std::size_t>(n));
      }
      int sent = 0;
      EXPECT_EQ(
          platform::SendTo(socket_, answer_.data(), static_cast<int>(answer_.size()), from, fromPort, &sent, nullptr),
          platform::SocketResult::Ok);
    }
  }

  std::string answer_;
  platform::SocketHandle socket_ = platform::kInvalidSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
};

// Up and broadcast flags make the scanner accept the record; loopback as both address and
// broadcast keeps every request on this machine.
NetInterfaceRecord LoopbackInterface() {
  NetInterfaceRecord r;
  r.flags = platform::kIfUp | platform::kIfBroadcast;
  const std::uint32_t loopback = platform::LoopbackAddress();
  std::memcpy(r.address, &loopback, 4);
  std::memcpy(r.broadcast, &loopback, 4);
  return r;
}

template <class Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
  const std::uint64_t start = platform::TickCountMs();
  while (!pred()) {
    // Polls every 10 ms until pred holds or more than ms milliseconds have passed since start.
    if (platform::TickCountMs() - start > static_cast<std::uint64_t>(ms)) return false;
    platform::SleepMs(10);
  }
  return true;
}

TEST(UdpScanner, RequestPayloadsAreExactAndUnterminated) {
  std::uint8_t buffer[19];
  // Pre-filling with 0xAA makes any terminator or stray write past the payload visible.
  std::memset(buffer, 0xAA, sizeof buffer);
  ASSERT_EQ(CTRVUdpScanner::BuildRequest(1, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::memcmp(buffer, "FIND", 4), 0);
  EXPECT_EQ(buffer[4], 0xAA);

  std::memset(buffer, 0xAA, sizeof buffer);
  ASSERT_EQ(CTRVUdpScanner::BuildRequest(2, buffer, sizeof buffer), 18);
  const std::uint8_t expected[18] = {0x5F, 0x5F, 0x5B, 0x49, 0x5F, 0x46, 0x5D, 0x5F, 0x5F,
                                     0x5B, 0x50, 0x52, 0x54, 0x5F, 0x52, 0x45, 0x47, 0x5D};
  EXPECT_EQ(std::memcmp(buffer, expected, 18), 0);
  EXPECT_EQ(buffer[18], 0xAA);

  // An unknown kind, 3, and a 17-byte buffer, one short of request 2's 18 bytes, both give 0.
  EXPECT_EQ(CTRVUdpScanner::BuildRequest(3, buffer, sizeof buffer), 0);
  EXPECT_EQ(CTRVUdpScanner::BuildRequest(2, buffer, 17), 0);
}

TEST(UdpScanner, BuiltScannerIsIdleAndStopChangesNothing) {
  // Built from the system's interface list, the scanner must count as many interfaces as
  // GetNetworkInterfaceList does, and Stop and ResetState on a scanner never started must leave it
  // idle.
  CTRVUdpScanner scanner;  // the system's interfaces; never started here
  EXPECT_EQ(scanner.InterfaceCount(), CNetHelper::GetNetworkInterfaceList(nullptr));
  scanner.Stop();
  scanner.ResetState();
  EXPECT_FALSE(scanner.IsRunning());
  EXPECT_EQ(scanner.RequestMask(), 0);
  EXPECT_EQ(scanner.OpenSocketCount(), 0);
  EXPECT_TRUE(scanner.FoundDevices().empty());
}

TEST(UdpScanner, ScansALoopbackResponderAndStopsCleanly) {
  LoopbackResponder find("MX-Elm here");
  LoopbackResponder reg("registered");
  CTRVUdpScanner scanner({LoopbackInterface()});
  ASSERT_EQ(scanner.InterfaceCount(), 1);

  CTRVUdpScanner::ScanOptions options;
  // Mask 3 asks for both kinds, 1 and 2, and opens one socket for each.
  options.requestMask = 3;
  options.intervalMs = 50;
  options.findPort = find.Port();
  options.registerPort = reg.Port();
  ASSERT_TRUE(scanner.Start(options));
  EXPECT_FALSE(scanner.Start(options));  // already running
  EXPECT_TRUE(scanner.IsRunning());
  EXPECT_EQ(scanner.OpenSocketCount(), 2);

  ASSERT_TRUE(WaitUntil([&] { return !find.Requests().empty() && !reg.Requests().empty(); }));
  EXPECT_EQ(find.Requests().front(), "FIND");
  EXPECT_EQ(reg.Requests().front(), "__[I_F]__[PRT_REG]");

  ASSERT_TRUE(WaitUntil([&] { return scanner.FoundDevices().count("127.0.0.1") == 1; }));
  const DiscoveredDevice device = scanner.FoundDevices().at("127.0.0.1");
  EXPECT_STREQ(device.address, "127.0.0.1");
  const std::string reply(reinterpret_cast<const char*>(device.reply), device.replyLength);
  EXPECT_TRUE(reply == "MX-Elm here" || reply == "registered") << reply;
  EXPECT_EQ(scanner.FailedSendCount(), 0);

  scanner.Stop();
  EXPECT_FALSE(scanner.IsRunning());
  EXPECT_EQ(scanner.RequestMask(), 0);
  EXPECT_EQ(scanner.OpenSocketCount(), 0);
  const std::size_t seen = find.Requests().size();
  // 150 ms is three scan intervals, ample time for a request that should not come.
  platform::SleepMs(150);
  EXPECT_EQ(find.Requests().size(), seen);  // nothing is sent after Stop
}

TEST(UdpScanner, OnlyTheRequestedKindIsSent) {
  LoopbackResponder find("x");
  LoopbackResponder reg("y");
  CTRVUdpScanner scanner({LoopbackInterface()});
  CTRVUdpScanner::ScanOptions options;
  // Mask 2 opens a single socket and sends only to the register port.
  options.requestMask = 2;
  options.intervalMs = 20;
  options.findPort = find.Port();
  options.registerPort = reg.Port();
  ASSERT_TRUE(scanner.Start(options));
  EXPECT_EQ(scanner.OpenSocketCount(), 1);
  ASSERT_TRUE(WaitUntil([&] { return reg.Requests().size() >= 2; }));
  // Closing the sockets by hand before Stop leaves none open, and Stop must then cope with nothing
  // left to close.
  scanner.CloseSockets(0, 2);
  EXPECT_EQ(scanner.OpenSocketCount(), 0);
  scanner.Stop();
  EXPECT_TRUE(find.Requests().empty());
}

}  // namespace
