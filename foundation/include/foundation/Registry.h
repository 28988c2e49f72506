#pragma once
#include <cstdint>

#include "foundation/XString.h"

// The program's configuration key and the helpers that read and write it,
// always under HKEY_LOCAL_MACHINE (the machine-wide settings store).
inline constexpr const char* kVelmaraKey = "Software\\Trovane\\Velmara";

// True only for an existing 4-byte number; target is 0 in every other case.
bool ReadRegDword(const char* subKey, const char* name, std::uint32_t& target);
bool ReadRegDword(const char* subKey, const char* name, int& target);
bool WriteRegDword(const char* subKey, const char* name, std::uint32_t value);
// True when a text value was read into target. A text of size 0 sets target
// empty and gives false; a missing value or another type leaves target alone.
bool ReadRegString(const char* subKey, const char* name, XStringA& target);
bool WriteRegString(const char* subKey, const char* name, const XStringA& text);
