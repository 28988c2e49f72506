#pragma once
#include <string>
#include <string_view>

// Rules of the main window's TCP/IP fields, kept apart from the window so
// that they can be checked on their own. Blanks around a text are ignored.

// The address field holds four decimal parts of one to three digits, each
// 0..255, separated by dots (ParseDottedAddress). A part with leading zeros
// is still decimal: "010" is ten, never the octal eight that lenient address
// parsers read. On success address takes the plain form ("192.168.001.010"
// gives "192.168.1.10"); otherwise it is left unchanged and the result is
// false.
[[nodiscard]] bool ReadDecimalAddress(std::string_view text, std::string& address);

// The TCP port field holds a decimal number from 1 to 65535 and nothing
// else. On success port takes it; otherwise it is left unchanged and the
// result is false.
[[nodiscard]] bool ReadTcpPortNumber(std::string_view text, int& port);
