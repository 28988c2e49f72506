#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/SerialNames.h"
#include "platform/SerialScan.h"
#include "tests/support/FakeDeviceTree.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

namespace {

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
  TestEnv env("com");
  FakeDeviceTree tree(env.Dir());
  Pty a, b, c, d, e;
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
