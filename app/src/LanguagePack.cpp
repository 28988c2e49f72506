/*
 * Maps a language id to the name of a language pack, then loads that pack's library from a given
 * folder and switches the resource source to it; ids with no pack give no name and load nothing.
 */
#include "app/LanguagePack.h"

#include "platform/DynamicLibrary.h"
#include "resources/ResourceSource.h"

const char* LanguagePackName(std::uint16_t langId) {
  // The low ten bits choose the language and the upper six bits its variant: 0x0804 gives primary
  // 0x04 and sub 2, so SimplifiedChinese.
  const unsigned primary = langId & 0x3FFu;
  const unsigned sub = static_cast<unsigned>(langId) >> 10;
  switch (primary) {
    case 0x04:
      if (sub == 1 || sub == 3 || sub == 5) return "TraditionalChinese";
      if (sub == 2 || sub == 4) return "SimplifiedChinese";
      return nullptr;
    case 0x07:
      return "German";
    case 0x0A:
      return "Spanish";
    case 0x0C:
      return "French";
    case 0x0E:
      return "Hungarian";
    case 0x10:
      return "Italian";
    case 0x11:
      return "Japanese";
    case 0x12:
      return "Korean";
    case 0x15:
      return "Polish";
    case 0x19:
      return "Russian";
    default:
      return nullptr;
  }
}

bool LoadLanguagePack(std::uint16_t langId, const std::string& folder) {
  const char* name = LanguagePackName(langId);
  if (name == nullptr || folder.empty()) return false;
  // Only the file beside the program is ever loaded, never one found
  // through the library search path.
  const std::string path = folder + "/" + name + platform::LibrarySuffix();
  // When the library cannot be loaded, the resource source is not switched and false comes back.
  if (platform::LoadLibraryAt(path) == nullptr) return false;
  return CResourceSource::UsePack();
}
