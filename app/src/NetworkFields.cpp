#include "app/NetworkFields.h"

#include <charconv>
#include <system_error>

#include "foundation/DottedAddress.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a run of decimal digits at [at, end) worth at most maxValue; a sign,
// an empty run or a value too large for unsigned (from_chars reports the
// overflow) fails.
bool ReadNumber(const char*& at, const char* end, unsigned maxValue, unsigned& value) {
  unsigned read = 0;
  const auto [next, error] = std::from_chars(at, end, read, 10);
  if (error != std::errc() || read > maxValue) return false;
  at = next;
  value = read;
  return true;
}

}  // namespace

bool ReadDecimalAddress(std::string_view text, std::string& address) {
  DottedAddressBytes bytes{};
  if (!ParseDottedAddress(Trimmed(text), bytes)) return false;
  address = DottedAddressText(bytes);
  return true;
}

bool ReadTcpPortNumber(std::string_view text, int& port) {
  text = Trimmed(text);
  const char* at = text.data();
  const char* const end = at + text.size();
  unsigned value = 0;
  if (!ReadNumber(at, end, 65535, value) || at != end || value == 0) return false;
  port = static_cast<int>(value);
  return true;
}
