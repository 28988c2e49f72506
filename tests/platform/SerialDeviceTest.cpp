#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/SerialDevice.h"
#include "tests/support/Pty.h"

namespace {

// Rates outside the standard table are set as they are, and so are
// standard ones: the line runs at the rate asked for.
TEST(SerialDevice, AnyBaudRateIsSet) {
  Pty pty;
  ASSERT_FALSE(pty.Slave().empty());
  for (const int baud : {12345, 1, 9600, 250000}) {
    SCOPED_TRACE(baud);
    platform::SerialDevice device;
    ASSERT_TRUE(device.Open(pty.Slave()));
    platform::SerialConfig config;
    config.baud = baud;
    ASSERT_TRUE(device.Configure(config)) << device.LastStatus().systemError;
    EXPECT_EQ(device.Baud(), baud);
    device.Close();
  }
  platform::SerialDevice device;
  ASSERT_TRUE(device.Open(pty.Slave()));
  platform::SerialConfig config;
  config.baud = 0;
  EXPECT_FALSE(device.Configure(config));
}

// Nothing to read is no failure; a hang-up is. A tty in raw mode answers
// read() with 0 in both cases, so the device tells them apart by poll().
TEST(SerialDevice, ReadTellsNoDataFromHangUp) {
  Pty pty;
  platform::SerialDevice device;
  ASSERT_TRUE(device.Open(pty.Slave()));
  ASSERT_TRUE(device.Configure(platform::SerialConfig{}));
  std::uint8_t buf[16] = {};
  EXPECT_EQ(device.Read(buf, sizeof buf, platform::Deadline::After(0)), 0);
  EXPECT_EQ(device.Read(buf, sizeof buf, platform::Deadline::After(30)), 0);
  EXPECT_EQ(device.LastReadStatus().systemError, 0);
  pty.Send("\x07\x08\x09");
  EXPECT_EQ(device.Read(buf, sizeof buf, platform::Deadline::After(1000)), 3);
  EXPECT_EQ(buf[2], 9);
  pty.Close();
  EXPECT_EQ(device.Read(buf, sizeof buf, platform::Deadline::After(1000)), -1);
  EXPECT_TRUE(device.HungUp());
}

}  // namespace
