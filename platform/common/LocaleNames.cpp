// Locale names ("ja_JP.UTF-8") to Windows language ids: a pure table that
// every backend shares (tests and the POSIX locale use it).
#include <cctype>

#include "platform/Locale.h"

namespace platform {
namespace {

constexpr std::uint16_t kEnglishUs = 0x0409;

std::uint16_t MakeLangId(unsigned primary, unsigned sub) {
  return static_cast<std::uint16_t>((sub << 10) | primary);
}

struct LanguageRow {
  const char* code;     // ISO 639-1
  unsigned primary;     // Windows primary language
  unsigned defaultSub;  // sub-language when the territory is not listed
};

// Primary languages the program knows; every other language maps to English.
constexpr LanguageRow kLanguages[] = {
    {"en", 0x09, 1}, {"de", 0x07, 1}, {"es", 0x0A, 3}, {"fr", 0x0C, 1}, {"hu", 0x0E, 1},
    {"it", 0x10, 1}, {"ja", 0x11, 1}, {"ko", 0x12, 1}, {"pl", 0x15, 1}, {"ru", 0x19, 1},
    {"zh", 0x04, 2}, {"nl", 0x13, 1}, {"pt", 0x16, 2}, {"sv", 0x1D, 1}, {"cs", 0x05, 1},
    {"el", 0x08, 1}, {"fi", 0x0B, 1}, {"da", 0x06, 1}, {"nb", 0x14, 1}, {"tr", 0x1F, 1},
};

struct TerritoryRow {
  const char* code;  // language_TERRITORY
  unsigned sub;
};

// Territories whose sub-language differs from the language's default; the
// Chinese ones decide between the traditional and simplified packs.
constexpr TerritoryRow kTerritories[] = {
    {"zh_TW", 1}, {"zh_CN", 2}, {"zh_HK", 3}, {"zh_SG", 4}, {"zh_MO", 5}, {"en_GB", 2},
    {"en_AU", 3}, {"en_CA", 4}, {"de_CH", 2}, {"de_AT", 3}, {"fr_BE", 2}, {"fr_CA", 3},
    {"fr_CH", 4}, {"es_MX", 2}, {"pt_BR", 1}, {"it_CH", 2}, {"nl_BE", 2},
};

}  // namespace

std::uint16_t LangIdFromLocaleName(const std::string& locale) {
  // "language[_TERRITORY][.codeset][@modifier]"
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  std::string language = name.substr(0, name.find('_'));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string territory;
  if (std::size_t u = name.find('_'); u != std::string::npos) {
    territory = name.substr(u + 1);
    for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  const std::string key = language + "_" + territory;
  for (const LanguageRow& row : kLanguages) {
    if (language != row.code) continue;
    for (const TerritoryRow& t : kTerritories)
      if (key == t.code) return MakeLangId(row.primary, t.sub);
    return MakeLangId(row.primary, row.defaultSub);
  }
  return kEnglishUs;
}

}  // namespace platform
