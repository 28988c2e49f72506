#pragma once
#include "foundation/XString.h"

// Start and end sentinel codes of the card reader's tracks, as the user
// types them: plain characters or hexadecimal byte pairs. Pure functions,
// any thread.

// What a hexadecimal conversion gives when a pair holds a character that is
// no hexadecimal digit.
inline constexpr const char* kHexCodeError = "ERRORTROVANEINPUT";

// Bytes of a code typed as hexadecimal pairs: leading and trailing white
// space is dropped, blanks between pairs are skipped ("53 54" and "5354"
// both give "ST"). A trailing lone character (blanks counted: "31 3" or
// "3 1") gives an empty text when fewer than two characters remain and
// kHexCodeError when a blank falls inside the pair; so does any other
// character that is no hexadecimal digit.
XStringA ConvertHexCode(const XStringA& text);

enum class SentinelCheck {
  Ok,
  BadLength,  // longer than kMaxSentinelLength bytes, or empty where it may not be
  BadByte,    // a byte below 0x20 or above 0x7F
};

inline constexpr int kMaxSentinelLength = 10;

// Checks one code; start codes may not be empty, end codes may.
SentinelCheck CheckSentinelCode(const XStringA& code, bool mayBeEmpty);
