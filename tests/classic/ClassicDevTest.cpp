#include <gtest/gtest.h>

#include "classic/ClassicDev.h"
#include "classic/src/ClassicDevTesting.h"
#include "tests/classic/ClassicSim.h"

namespace {

// Answers the modem-status query as a device whose DSR line is on or off.
class ModemStatusStandIn {
 public:
  explicit ModemStatusStandIn(bool dsr) {
    classic::detail::SetModemStatusQuery([dsr](platform::ModemLines& lines) {
      lines = platform::ModemLines{};
      lines.present = true;
      lines.dsr = dsr;
      return true;
    });
  }
  ~ModemStatusStandIn() { classic::detail::SetModemStatusQuery({}); }
  ModemStatusStandIn(const ModemStatusStandIn&) = delete;
  ModemStatusStandIn& operator=(const ModemStatusStandIn&) = delete;
};

}  // namespace

using ClassicDevSerial = ClassicSim;

// A pseudo-terminal has no modem lines: DSR counts as on, the port opens
// and the test byte 00 reaches the printer first.
TEST_P(ClassicDevSerial, OpensByComNameAndSendsTheTestByte) {
  Start();
  CClassicDev dev;
  dev.m_settings = util_.m_pendingSettings;
  ASSERT_TRUE(dev.Open());
  EXPECT_EQ(dev.GetKind(), CClassicDev::KindSerial);
  const std::uint8_t cmd[] = {0x1D, 0x49, 0x43};
  ASSERT_EQ(dev.Write(cmd, 3), 3);
  std::uint8_t reply[16] = {};
  int got = 0;
  for (int i = 0; i < 5 && got < 8; ++i) got += dev.Read(reply + got, 8 - got);
  EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + got), Bytes({'_', 'M', 'X', '-', 'E', 'l', 'm', 0x00}));
  EXPECT_EQ(sim_->Received(), Bytes({0x00, 0x1D, 0x49, 0x43}));
  dev.Close();
  EXPECT_FALSE(dev.IsOpen());
}

TEST_P(ClassicDevSerial, DsrOffIsNotOpenedDsrOnIs) {
  Start();
  CClassicDev dev;
  dev.m_settings = util_.m_pendingSettings;
  {
    ModemStatusStandIn off(false);
    EXPECT_FALSE(dev.Open());
    EXPECT_FALSE(dev.IsOpen());
  }
  ModemStatusStandIn on(true);
  EXPECT_TRUE(dev.Open());
}

TEST_P(ClassicDevSerial, ComNamesResolveAsTheMainProgramResolvesThem) {
  Start();
  env_.Link(12, sim_->PtyPath());
  CClassicDev dev;
  dev.m_settings = util_.m_pendingSettings;
  dev.m_settings.port = "COM12";
  EXPECT_TRUE(dev.Open());
  dev.Close();
  dev.m_settings.port = "COM13";  // no device behind it: three attempts, then not open
  EXPECT_FALSE(dev.Open());
}

INSTANTIATE_TEST_SUITE_P(Pty, ClassicDevSerial, ::testing::Values(Transport::Pty), TransportName);

// A second run on the same connection is refused while the first holds it.
TEST(ClassicDevHold, OneRunAtATime) {
  CClassicDev dev;
  CClassicRunHold first(dev);
  ASSERT_TRUE(first.Held());
  CClassicRunHold second(dev);
  EXPECT_FALSE(second.Held());
}

TEST(ClassicDevTcp, NobodyListeningIsNotOpened) {
  CClassicDev dev;
  dev.m_settings.interfaceCode = InterfaceTcpIp;
  dev.m_settings.port = "NET127.0.0.1";
  dev.m_settings.baud = 1;  // a privileged port nobody here listens on
  EXPECT_FALSE(dev.Open());
  dev.m_settings.port = "NETnot-an-address";
  EXPECT_FALSE(dev.Open());
}
