/*
 * Matches a name against prefix in any case and reads the decimal digits that follow it, returning
 * 0 for any mismatch.
 */
#include "NumberedName.h"

#include <cctype>
#include <cstring>

namespace platform::detail {

int NumberedName(const std::string& name, const char* prefix, int max) {
  const std::size_t prefixLength = std::strlen(prefix);
  constexpr std::size_t kMaxDigits = 4;
  // Needs between one and four characters after the prefix: "COM" and "COM12345" give 0.
  if (name.size() <= prefixLength || name.size() > prefixLength + kMaxDigits) return 0;
  for (std::size_t i = 0; i < prefixLength; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return 0;
    }
  }
  // A leading zero is rejected, so "COM0" and "COM01" give 0, the same value as no match.
  if (name[prefixLength] == '0') return 0;
  int n = 0;
  for (std::size_t i = prefixLength; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  // A number above max also gives 0.
  return n <= max ? n : 0;
}

}  // namespace platform::detail
