// The network port in a private network namespace of its own (needs root;
// skipped otherwise), where the test may switch off ICMP echo replies or
// take the loopback link down without touching the machine's network.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "link/Dev.h"
#include "platform/Clock.h"
#include "platform/Icmp.h"
#include "platform/Socket.h"
#include "port/PortListMng.h"
#include "printersim/Simulator.h"
#include "tests/port/PortTestEnv.h"

namespace {

const std::uint8_t kGsIC[] = {0x1D, 0x49, 0x43};
const std::uint8_t kGsIA[] = {0x1D, 0x49, 0x41};
const std::uint8_t kUnderscore[] = {0x5F};
const std::uint8_t kNul[] = {0x00};
const std::string kModelReply("_MX-Elm\0", 8);
const std::string kFirmwareReply("_V1.02 090216\0", 14);

bool SetLoopbackUp(bool up) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq r{};
  std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
  if (ok) {
    r.ifr_flags = static_cast<short>(up ? (r.ifr_flags | IFF_UP) : (r.ifr_flags & ~IFF_UP));
    ok = ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
  }
  ::close(s);
  return ok;
}

bool WriteSetting(const char* path, const char* value) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, value, std::strlen(value)) == static_cast<ssize_t>(std::strlen(value));
  ::close(fd);
  return ok;
}

// Moves this thread, and every thread it starts from now on, into a new
// network namespace with only a loopback link, switched on.
class PrivateNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::unshare(CLONE_NEWNET) != 0) {
      GTEST_SKIP() << "no private network namespace here (" << std::strerror(errno) << "); needs root";
    }
    ASSERT_TRUE(SetLoopbackUp(true));
  }

  std::string Exchange(CDev& dev, const std::uint8_t* command) {
    std::uint8_t out[64] = {};
    const int n = dev.Transact(command, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out);
    return n < 0 ? "<not written>" : std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  }

  // Opens dev on the simulator's loopback TCP port.
  static bool OpenOn(CDev& dev, int tcp) {
    dev.m_settings.interfaceCode = InterfaceTcpIp;
    dev.m_settings.port = "NET127.0.0.1";
    dev.m_settings.baud = tcp;
    return dev.Open();
  }

  porttest::Env env_;
};

// ICMP echo requests go unanswered (as on networks and printers that drop
// them) while the printer answers on its connection: every exchange gets
// its own reply, never the one to the command before, and the port stays
// on-line (it went off-line after 6 s, and pings held replies back).
TEST_F(PrivateNetwork, IgnoredPingsWhileThePrinterAnswersTcp) {
  ASSERT_TRUE(WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
  const platform::EchoReply echo = platform::SendEcho(platform::LoopbackAddress(), 300);
  if (echo.result == platform::EchoResult::Unavailable) GTEST_SKIP() << "no ICMP socket";
  ASSERT_EQ(echo.result, platform::EchoResult::TimedOut);

  printersim::Options o;
  o.firmware = "V1.02 090216";
  printersim::Simulator sim(o);
  const int tcp = sim.StartTcp();
  ASSERT_GT(tcp, 0);
  CDev dev;
  ASSERT_TRUE(OpenOn(dev, tcp));
  const int id = dev.m_portFacade.GetPortId();
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pause(0, 700);
  const std::uint64_t start = platform::TickCountMs();
  int exchanges = 0;
  while (platform::TickCountMs() - start < 9000) {
    const bool model = exchanges % 2 == 0;
    EXPECT_EQ(Exchange(dev, model ? kGsIC : kGsIA), model ? kModelReply : kFirmwareReply) << "exchange " << exchanges;
    ++exchanges;
    platform::SleepMs(pause(rng));
  }
  EXPECT_GE(exchanges, 15);
  EXPECT_TRUE(CPortListMng::GetInstance()->IsConnected(id));
  EXPECT_EQ(env_.CountLog("PortNet", "power status off-line"), 0);
  dev.Close();
}

// A printer that is gone from the network (the link down: no pings answer,
// nothing comes on the connection) is taken off-line; when it answers again
// the port reconnects by itself.
TEST_F(PrivateNetwork, SilentPrinterGoesOfflineAndComesBack) {
  printersim::Simulator sim;
  const int tcp = sim.StartTcp();
  ASSERT_GT(tcp, 0);
  CDev dev;
  ASSERT_TRUE(OpenOn(dev, tcp));
  const int id = dev.m_portFacade.GetPortId();
  ASSERT_EQ(Exchange(dev, kGsIC), kModelReply);

  ASSERT_TRUE(SetLoopbackUp(false));
  EXPECT_TRUE(porttest::WaitFor(
      [&] {
        return env_.CountLog("PortNet", "power status off-line") >= 1 && !CPortListMng::GetInstance()->IsConnected(id);
      },
      15000));
  EXPECT_GE(env_.CountLog("PortNet", "Ping fail."), 1);

  ASSERT_TRUE(SetLoopbackUp(true));
  // The status turns on-line just before the line is written.
  EXPECT_TRUE(porttest::WaitFor(
      [&] { return env_.CountLog("PortNet", "Socket reopen success. power status on-line") >= 1; }, 20000));
  EXPECT_TRUE(CPortListMng::GetInstance()->IsConnected(id));
  EXPECT_EQ(Exchange(dev, kGsIC), kModelReply);
  dev.Close();
}

}  // namespace
