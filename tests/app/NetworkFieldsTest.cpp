#include <gtest/gtest.h>

#include <string>

#include "app/NetworkFields.h"

namespace {

// Forms the address field's validator stops a user from typing, but a
// paste, a stored value or a later caller may still hand over.
TEST(ReadDecimalAddress, TakesFourDecimalPartsOnly) {
  struct Case {
    const char* text;
    const char* plain;  // nullptr: refused
  } cases[] = {
      {"192.168.001.010", "192.168.1.10"},
      {" 10.0.0.5\t", "10.0.0.5"},
      {"0255.0.0.1", nullptr},  // four digits: more than the field lets a user type
      {"1.2.3.4.5", nullptr},
      {"1.2.3.4.", nullptr},
      {".1.2.3.4", nullptr},
      {"+1.2.3.4", nullptr},
      {"1.2.3.-4", nullptr},
      {"1.2.3.4x", nullptr},
      {"1.2. 3.4", nullptr},
      {"0x1.2.3.4", nullptr},
      {"4294967296.1.1.1", nullptr},  // wraps to 0 without the overflow check
      {"99999999999999999999.1.1.1", nullptr},
      {"１.2.3.4", nullptr},  // a full-width digit
  };
  for (const Case& c : cases) {
    std::string address = "unchanged";
    EXPECT_EQ(ReadDecimalAddress(c.text, address), c.plain != nullptr) << c.text;
    EXPECT_EQ(address, c.plain != nullptr ? c.plain : "unchanged") << c.text;
  }
}

TEST(ReadTcpPortNumber, TakesOneToSixtyFiveThousandFiveHundredThirtyFive) {
  struct Case {
    const char* text;
    int port;  // 0: refused
  } cases[] = {
      {"9100", 9100}, {" 65535 ", 65535}, {"00001", 1}, {"65536", 0}, {"4294967297", 0},
      {"+9100", 0},   {"9100 1", 0},      {"0x10", 0},  {"-0", 0},    {"", 0},
  };
  for (const Case& c : cases) {
    int port = -1;
    EXPECT_EQ(ReadTcpPortNumber(c.text, port), c.port != 0) << c.text;
    EXPECT_EQ(port, c.port != 0 ? c.port : -1) << c.text;
  }
}

}  // namespace
