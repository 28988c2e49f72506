/*
 * Checks how CPortCom turns a serial port name into a SerialLine. A table of names with their
 * expected outcome goes through the static ParsePortName. A second test goes through
 * CreateDeviceOption on port objects, with a trace log registered under the ports' id so that the
 * invalid-name line can be counted.
 */
#include <gtest/gtest.h>

#include "port/PortCom.h"
#include "tests/port/PortTestEnv.h"

namespace {

// The five ints are compared only when ok is true, so the refused rows leave them at zero.
struct NameCase {
  const char* name;
  bool ok;
  int baud, dataBits, parity, stopBits, flow;
};

TEST(SerialPortName, ParsesTheGrammar) {
  // Parity words map as the rows show: E gives 2, odd 1, Mark 3 and space 4.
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
      {"COM7:12345", true, 12345, 8, 0, 0, 0},  // any rate of 1 or more (the driver sets it)
      {"COM1:1", true, 1, 8, 0, 0, 0},
      {"COM1:99999999999999999999", false, 0, 0, 0, 0, 0},  // beyond int: refused, not clamped or wrapped
      {"COM1:4294976896", false, 0, 0, 0, 0, 0},            // 115200 + 2^32 would wrap to 115200
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    SerialLine line;
    ASSERT_EQ(CPortCom::ParsePortName(c.name, line), c.ok);
    // A refused name has no line values to check, so the row ends after its result.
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
  // The trace is registered under id 5 with the name "PortCom", and each port below gets portId 5,
  // so CountLog can find the line the port writes.
  CTraceLog::Register(5, 1, "PortCom");
  CPortCom bt;
  bt.portId = 5;
  // For Bluetooth only the "COM5" part is kept. The 7:2:2:1 asked for is replaced by 8 data bits,
  // parity 0, stop bits 0 and flow 0, with a 5000 ms constant write time-out.
  ASSERT_TRUE(bt.CreateDeviceOption(PortTypeBluetooth, "COM5:9600:7:2:2:1"));
  EXPECT_EQ(bt.m_physicalPortName, "COM5");
  EXPECT_EQ(bt.Line().dataBits, 8);
  EXPECT_EQ(bt.Line().parity, 0);
  EXPECT_EQ(bt.Line().stopBits, 0);
  EXPECT_EQ(bt.Line().flowControl, 0);
  EXPECT_EQ(bt.GetTimeouts().writeConstant, 5000);

  CPortCom bad;
  bad.portId = 5;
  // A refused name leaves m_physicalPortName empty and writes exactly one "Invalid port name"
  // line.
  EXPECT_FALSE(bad.CreateDeviceOption(PortTypeSerial, "COM5:9600:9"));
  EXPECT_TRUE(bad.m_physicalPortName.IsEmpty());
  EXPECT_EQ(env.CountLog("PortCom", "Invalid port name : COM5:9600:9"), 1);
  CTraceLog::Unregister(5);
}

}  // namespace
