/*
 * Tests reading and writing the stored connection settings through the registry helpers under
 * kVelmaraKey. In the first test each case gets a fresh TestEnv and writes only the values it
 * needs. ReadStoredConnection must then fill a record pre-set with sentinel values only where the
 * store supplies a value of the right type, and report the raw stored interface. The second test
 * writes a full record and reads every field back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "foundation/Registry.h"
#include "link/StoredConnection.h"
#include "tests/support/TestEnv.h"

namespace {

// What the store holds becomes the record; an interface outside the list is
// serial, and a value the store lacks (or holds as text) keeps the record's.
TEST(StoredConnection, ReadsWhatTheMainWindowStored) {
  struct Case {
    const char* name;
    int portType;  // -1: not stored
    bool lineValues;
    bool found;
    int interfaceCode;
    const char* port;
    int baud;
    int dataBits;
  };
  // The USB case stores uDatabit as text and no baud, so baud and dataBits keep -5 while interface
  // 2 and the port still come from the store. Port type 9 lies outside the interface list and
  // becomes serial, while stored still reports 9.
  const Case cases[] = {
      {"nothing stored", -1, true, false, -5, "kept", -5, -5},
      {"TCP/IP, every value", 3, true, true, InterfaceTcpIp, "NET10.0.0.7", 9100, 7},
      {"USB, no line values", 2, false, true, InterfaceUsb, "NET10.0.0.7", -5, -5},
      {"interface out of the list", 9, true, true, InterfaceSerial, "NET10.0.0.7", 9100, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEnv env("stored");
    if (c.portType >= 0) {
      WriteRegDword(kVelmaraKey, "uPortType", static_cast<std::uint32_t>(c.portType));
      WriteRegString(kVelmaraKey, "uPort", "NET10.0.0.7");
    }
    if (c.lineValues) {
      WriteRegDword(kVelmaraKey, "uBaudrate", 9100);
      WriteRegDword(kVelmaraKey, "uDatabit", 7);
    } else {
      WriteRegString(kVelmaraKey, "uDatabit", "8");  // the wrong type reads as missing
    }
    // The -5 and "kept" sentinels show which fields the read left untouched.
    ConnectionSettings s{.port = "kept", .interfaceCode = -5, .baud = -5, .dataBits = -5};
    int stored = -1;
    EXPECT_EQ(ReadStoredConnection(s, &stored), c.found);
    // Stays -1 when nothing is stored, and is the raw uPortType even when that maps to serial.
    EXPECT_EQ(stored, c.portType);
    EXPECT_EQ(s.interfaceCode, c.interfaceCode);
    EXPECT_EQ(s.port.Str(), std::string(c.port));
    EXPECT_EQ(s.baud, c.baud);
    EXPECT_EQ(s.dataBits, c.dataBits);
  }
}

// What is stored reads back as it was written, interface list position
// included.
TEST(StoredConnection, WrittenConnectionReadsBack) {
  TestEnv env("stored");
  const ConnectionSettings written{.port = "COM3",
                                   .interfaceCode = InterfaceBluetooth,
                                   .baud = 9600,
                                   .dataBits = 7,
                                   .parity = 2,
                                   .stopBits = 2,
                                   .flowControl = 1};
  // The second argument is the interface list position saved as uPortType, which the read returns
  // through stored.
  ASSERT_TRUE(WriteStoredConnection(written, InterfaceBluetooth));
  ConnectionSettings read;
  int stored = -1;
  ASSERT_TRUE(ReadStoredConnection(read, &stored));
  EXPECT_EQ(stored, InterfaceBluetooth);
  EXPECT_EQ(read.port.Str(), "COM3");
  EXPECT_EQ(std::tie(read.interfaceCode, read.baud, read.dataBits, read.parity, read.stopBits, read.flowControl),
            std::tie(written.interfaceCode, written.baud, written.dataBits, written.parity, written.stopBits,
                     written.flowControl));
}

}  // namespace
