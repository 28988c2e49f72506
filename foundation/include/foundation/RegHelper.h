#pragma once
#include "foundation/XString.h"

// Reads typed values under HKEY_LOCAL_MACHINE from the settings store. The
// WOW64 flag picks the 32- or 64-bit view on Windows; the store has one view,
// so the flag is accepted and has no effect. Types are the registry's numbers,
// as platform::ValueType (platform/StoredValue.h) lists them; 0 when the key
// or the value is missing.
class CRegHelper {
 public:
  static unsigned GetValueType(const char* subKey, const char* name, bool wow64);
  // The type, and the value as text (and number for the integer types).
  static unsigned GetValue(const char* subKey, const char* name, bool wow64, XStringA& text, unsigned& number);
  static bool GetString(const char* subKey, const char* name, XStringA& text, bool wow64 = false);
  static bool GetNumber(const char* subKey, const char* name, int& number, bool wow64 = false);
};
