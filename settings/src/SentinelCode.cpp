/*
 * Turns typed hexadecimal text into raw bytes, and checks a sentinel code's length and characters.
 */
#include "settings/SentinelCode.h"

#include <string>

namespace {

// Value of a hexadecimal digit; -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Trims the text, skips spaces between pairs, and makes each adjacent pair one byte: "4A 0d" gives
// 0x4A, 0x0D. A lone last digit yields an empty string. A non-hex character, including a space
// inside a pair, yields kHexCodeError.
XStringA ConvertHexCode(const XStringA& text) {
  XStringA trimmed(text);
  trimmed.Trim();
  std::string bytes;
  const int length = trimmed.GetLength();
  for (int i = 0; i < length; ++i) {
    if (trimmed[i] == ' ') continue;
    if (length - i < 2) return XStringA();
    const int high = HexDigit(trimmed[i]);
    const int low = HexDigit(trimmed[i + 1]);
    if (high < 0 || low < 0) return XStringA(kHexCodeError);
    bytes.push_back(static_cast<char>(high * 16 + low));
    ++i;
  }
  return XStringA(bytes);
}

SentinelCheck CheckSentinelCode(const XStringA& code, bool mayBeEmpty) {
  // Length is tested before the bytes, so an over-long code reports BadLength even if it holds
  // control bytes.
  if (code.GetLength() > kMaxSentinelLength) return SentinelCheck::BadLength;
  if (code.IsEmpty() && !mayBeEmpty) return SentinelCheck::BadLength;
  for (int i = 0; i < code.GetLength(); ++i) {
    const auto byte = static_cast<unsigned char>(code[i]);
    if (byte < 0x20 || byte > 0x7F) return SentinelCheck::BadByte;
  }
  return SentinelCheck::Ok;
}
