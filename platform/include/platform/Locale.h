#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The machine's default language as a 16-bit Windows language id: primary
// language in the low 10 bits, sub-language in the upper 6 bits (0x0411
// Japanese, 0x0407 German, 0x0804 Chinese (People's Republic), ...).
//
// On Windows the language of the user's interface; elsewhere taken from the
// first non-empty of LC_ALL, LC_MESSAGES and LANG, as the C library chooses
// the message language ("C", "POSIX", an empty or unknown locale give 0x0409,
// English, United States). Never blocks.
std::uint16_t SystemDefaultLangId();

// The same mapping for one locale name such as "ja_JP.UTF-8", "zh_TW",
// "de_DE@euro" or "C". Pure; used by SystemDefaultLangId and by tests.
std::uint16_t LangIdFromLocaleName(const std::string& locale);

}  // namespace platform
