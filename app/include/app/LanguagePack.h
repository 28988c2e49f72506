#pragma once
#include <cstdint>
#include <string>

// Base file name of the language pack for a system language id ("Japanese"
// for 0x0411, "SimplifiedChinese" for 0x0804, ...); nullptr when the
// program's own English resources are to be used.
const char* LanguagePackName(std::uint16_t langId);

// Loads the pack for langId from folder (the program's folder) by its full
// path and makes its resources current. False, silently, when no pack is
// named, the file is missing or cannot be loaded, or it carries no
// resources; the program's own resources then stay current.
bool LoadLanguagePack(std::uint16_t langId, const std::string& folder);
