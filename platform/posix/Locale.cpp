/*
 * Takes the first locale variable that is set and not empty, checking LC_ALL, then LC_MESSAGES,
 * then LANG, and converts its name into a language id; with none set it returns kEnglishUs.
 */
#include "platform/Locale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr std::uint16_t kEnglishUs = 0x0409;

}  // namespace

std::uint16_t SystemDefaultLangId() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return LangIdFromLocaleName(value);
  }
  return kEnglishUs;
}

}  // namespace platform
