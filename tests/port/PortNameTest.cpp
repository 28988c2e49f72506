#include <gtest/gtest.h>

#include <fstream>

#include "platform/SerialNames.h"
#include "platform/SerialScan.h"
#include "port/PortCom.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/FakeDeviceTree.h"

namespace {

struct NameCase {
  const char* name;
  bool ok;
  int baud, dataBits, parity, stopBits, flow;
};

TEST(SerialPortName, ParsesTheGrammar) {
  const NameCase cases[] = {
      {"COM3", true, 115200, 8, 0, 0, 0},
      {"COM3:115200:8:0:0:1", true, 115200, 8, 0, 0, 1},
      {"com3:9600", true, 9600, 8, 0, 0, 0},
      {"COM2:9600:7:E:1", true, 9600, 7, 2, 1, 0},  // flow only with six tokens
      {"COM2:9600:7:E:1:X", true, 9600, 7, 2, 1, 1},
      {"COM2:9600:5:space:2:none", true, 9600, 5, 4, 2, 2},
      {"COM2:9600:8:Mark:0:RTS/CTS", true, 9600, 8, 3, 0, 0},
      {"COM2:9600:8:odd:0:xon/xoff", true, 9600, 8, 1, 0, 1},
      {"COM2:9600:8:Q:0", true, 9600, 8, 0, 0, 0},         // not a word: read as the number 0
      {"COM2:9600:8:0:0:2:junk", true, 9600, 8, 0, 0, 0},  // seven tokens: flow not read
      {"COM2:9600:9", false, 0, 0, 0, 0, 0},
      {"COM2:9600:4", false, 0, 0, 0, 0, 0},
      {"COM2:0", false, 0, 0, 0, 0, 0},
      {"COM2:-5", false, 0, 0, 0, 0, 0},
      {"COM2:fast", false, 0, 0, 0, 0, 0},
      {"COM2:9600:8:5", false, 0, 0, 0, 0, 0},
      {"COM2:9600:8:0:3", false, 0, 0, 0, 0, 0},
      {"COM2:9600:8:0:0:3", false, 0, 0, 0, 0, 0},
      {"COM2:", false, 0, 0, 0, 0, 0},
      {"LPT1", false, 0, 0, 0, 0, 0},
      {"XCOM1", false, 0, 0, 0, 0, 0},
      {":COM1", false, 0, 0, 0, 0, 0},
      {"COM1:99999999999999999999", true, 2147483647, 8, 0, 0, 0},  // clamped, refused at open
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    SerialLine line;
    ASSERT_EQ(CPortCom::ParsePortName(c.name, line), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(line.baud, c.baud);
    EXPECT_EQ(line.dataBits, c.dataBits);
    EXPECT_EQ(line.parity, c.parity);
    EXPECT_EQ(line.stopBits, c.stopBits);
    EXPECT_EQ(line.flowControl, c.flow);
  }
}

TEST(SerialPortName, BluetoothForcesTheLineAndInvalidNamesAreLogged) {
  porttest::Env env;
  CTraceLog::Register(5, 1, "PortCom");
  CPortCom bt;
  bt.portId = 5;
  ASSERT_TRUE(bt.CreateDeviceOption(PortTypeBluetooth, "COM5:9600:7:2:2:1"));
  EXPECT_EQ(bt.m_physicalPortName, "COM5");
  EXPECT_EQ(bt.Line().dataBits, 8);
  EXPECT_EQ(bt.Line().parity, 0);
  EXPECT_EQ(bt.Line().stopBits, 0);
  EXPECT_EQ(bt.Line().flowControl, 0);
  EXPECT_EQ(bt.GetTimeouts().writeConstant, 5000);

  CPortCom bad;
  bad.portId = 5;
  EXPECT_FALSE(bad.CreateDeviceOption(PortTypeSerial, "COM5:9600:9"));
  EXPECT_TRUE(bad.m_physicalPortName.IsEmpty());
  EXPECT_EQ(env.CountLog("PortCom", "Invalid port name : COM5:9600:9"), 1);
  CTraceLog::Unregister(5);
}

TEST(ComNames, NumberOfName) {
  const std::pair<const char*, int> cases[] = {{"COM1", 1},     {"com12", 12}, {"Com9999", 9999}, {"COM0", 0},
                                               {"COM01", 0},    {"COM", 0},    {"COM1a", 0},      {"LPT1", 0},
                                               {"COM10000", 0}, {"", 0}};
  for (const auto& [name, n] : cases) EXPECT_EQ(platform::ComNumber(name), n) << name;
}

// With an empty COM number database the numbers come out as the rule before
// the database gave them: links first, then the device series in order,
// each from 0 up to its first missing node. Nodes past a gap, which that
// rule never reached, follow. Things that are not ttys are passed over.
TEST(ComNames, FirstRunNumbersAsBefore) {
  porttest::Env env;
  FakeDeviceTree tree(env.Dir());
  porttest::RawPty a, b, c, d, e;
  ASSERT_FALSE(a.Slave().empty());
  const auto& dev = tree.Dev();
  env.Link(2, a.Slave());
  env.Link(10, e.Slave());
  std::ofstream(env.Dir() / "com" / "com3") << "not a tty";
  std::filesystem::create_symlink(a.Slave(), env.Dir() / "com" / "comX");
  std::filesystem::create_symlink(b.Slave(), dev / "ttyS0");
  std::filesystem::create_symlink(c.Slave(), dev / "ttyS2");  // after the gap
  std::filesystem::create_symlink(c.Slave(), dev / "ttyUSB0");
  std::filesystem::create_symlink(a.Slave(), dev / "ttyACM0");  // linked already: no second number
  std::filesystem::create_symlink(d.Slave(), dev / "rfcomm0");
  std::ofstream(dev / "ttyUSB1") << "not a tty";

  const auto ports = platform::EnumerateComPorts();
  const std::vector<std::pair<int, std::string>> expected = {
      {1, (dev / "ttyS0").string()},   {2, (env.Dir() / "com" / "com2").string()},
      {3, (dev / "ttyUSB0").string()}, {4, (dev / "rfcomm0").string()},
      {5, (dev / "ttyS2").string()},   {10, (env.Dir() / "com" / "com10").string()}};
  ASSERT_EQ(ports.size(), expected.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    EXPECT_EQ(ports[i].number, expected[i].first);
    EXPECT_EQ(ports[i].device, expected[i].second);
    EXPECT_EQ(ports[i].bluetooth, expected[i].first == 4);
  }

  // The process-wide lookup reads the links named by VELMARA_COM_LINKS.
  EXPECT_EQ(platform::ResolveComPort("com10"), (env.Dir() / "com" / "com10").string());
  EXPECT_EQ(platform::ResolveComPort("COM2"), (env.Dir() / "com" / "com2").string());
  EXPECT_EQ(platform::ResolveComPort("COM4"), (dev / "rfcomm0").string());
  EXPECT_EQ(platform::ResolveComPort("COM9998"), "");
  EXPECT_EQ(platform::ResolveComPort("COMX"), "");
}

}  // namespace
