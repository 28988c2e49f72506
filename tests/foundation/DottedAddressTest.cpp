#include <gtest/gtest.h>

#include "foundation/DottedAddress.h"

namespace {

// The one reading of a dotted address, shared by the main window's field,
// the network port names and velmara-cli's --tcp.
TEST(DottedAddress, TakesFourDecimalPartsAndNothingElse) {
  struct Case {
    const char* text;
    const char* plain;  // nullptr: refused
  } cases[] = {
      {"1.2.3.4", "1.2.3.4"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"192.168.001.010", "192.168.1.10"},  // leading zeros are decimal, never octal
      {"017.0.0.1", "17.0.0.1"},
      {"1.2.3", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1.2.3.4.", nullptr},
      {".1.2.3.4", nullptr},
      {"1..2.3.4", nullptr},
      {"1.2.3.256", nullptr},
      {"0255.0.0.1", nullptr},  // four digits: more than the field lets a user type
      {"0177.0.0.1", nullptr},
      {"4294967297.0.0.1", nullptr},  // 2^32 + 1 must not wrap into range
      {"99999999999999999999.1.1.1", nullptr},
      {"+1.2.3.4", nullptr},
      {"-1.2.3.4", nullptr},
      {"1.2.3.-4", nullptr},
      {" 1.2.3.4", nullptr},
      {"1.2.3.4 ", nullptr},
      {"1.2. 3.4", nullptr},
      {"1a.2.3.4", nullptr},
      {"0x1.2.3.4", nullptr},
      {"1.2.3.4:9100", nullptr},
      {"１.2.3.4", nullptr},  // a full-width digit
      {"printer", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    DottedAddressBytes bytes = {9, 9, 9, 9};
    EXPECT_EQ(ParseDottedAddress(c.text, bytes), c.plain != nullptr) << c.text;
    EXPECT_EQ(DottedAddressText(bytes), c.plain != nullptr ? c.plain : "9.9.9.9") << c.text;
  }
  // A text with a NUL inside is no address, whatever follows it.
  DottedAddressBytes bytes{};
  EXPECT_FALSE(ParseDottedAddress(std::string_view("1.2.3.4\0", 8), bytes));
}

}  // namespace
