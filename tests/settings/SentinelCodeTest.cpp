/*
 * Tests ConvertHexCode, which turns hex text into characters, and CheckSentinelCode, which judges
 * a sentinel string's length and bytes.
 */
#include <gtest/gtest.h>

#include "settings/SentinelCode.h"

namespace {

TEST(SentinelCode, HexadecimalConversion) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"31 32 33 34", "1234"}, {"31323334", "1234"},   {"  53 54  ", "ST"},       {"3132 3", ""},
      {"3G", kHexCodeError},   {"3 1", kHexCodeError}, {"ZZ", kHexCodeError},     {"", ""},
      {"7f 7F", "\x7F\x7F"},   {"0D 0A", "\r\n"},      {"31\t32", kHexCodeError},
  };
  // The cases show spaces between pairs are optional and edge spaces are ignored. Lowercase is
  // accepted, an odd digit count gives "", and a non-hex char, a space inside a pair or a tab
  // gives kHexCodeError.
  for (const auto& c : cases) EXPECT_EQ(ConvertHexCode(c.in), c.out) << c.in;
}

TEST(SentinelCode, Checks) {
  // Lengths 1 to 10 pass and 11 fails. Empty passes only when the second argument is true. Bytes
  // 0x20 to 0x7F pass, while 0x1F and 0x80 fail.
  EXPECT_EQ(CheckSentinelCode("START1", false), SentinelCheck::Ok);
  EXPECT_EQ(CheckSentinelCode("0123456789", false), SentinelCheck::Ok);
  EXPECT_EQ(CheckSentinelCode("0123456789A", true), SentinelCheck::BadLength);
  EXPECT_EQ(CheckSentinelCode("", false), SentinelCheck::BadLength);
  EXPECT_EQ(CheckSentinelCode("", true), SentinelCheck::Ok);
  EXPECT_EQ(CheckSentinelCode(" \x7F", false), SentinelCheck::Ok);
  EXPECT_EQ(CheckSentinelCode("A\x1F", false), SentinelCheck::BadByte);
  EXPECT_EQ(CheckSentinelCode("A\x80", true), SentinelCheck::BadByte);
}

}  // namespace
