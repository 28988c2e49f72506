/*
 * Parses dot-separated decimal text into a DottedAddressBytes and formats one back; parsing fills
 * a local copy, so bytes change only on success.
 */
#include "foundation/DottedAddress.h"

namespace {

constexpr int kMaxPartDigits = 3;

}  // namespace

bool ParseDottedAddress(std::string_view text, DottedAddressBytes& bytes) {
  DottedAddressBytes parts{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < parts.size(); ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    int value = 0;
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // At most three digits per part: "0255" fails, "010" reads as 10.
      if (++digits > kMaxPartDigits) return false;
      value = value * 10 + (text[at] - '0');
      ++at;
    }
    if (digits == 0 || value > 255) return false;
    parts[part] = static_cast<std::uint8_t>(value);
  }
  // Any leftover text, such as a trailing dot, rejects the input.
  if (at != text.size()) return false;
  bytes = parts;
  return true;
}

std::string DottedAddressText(const DottedAddressBytes& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += '.';
    text += std::to_string(b);
  }
  return text;
}
