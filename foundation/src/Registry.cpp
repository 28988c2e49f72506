#include "foundation/Registry.h"

#include <vector>

#include "platform/SecureWipe.h"
#include "platform/SettingsStore.h"

namespace {
platform::SettingsStore& Store() {
  return platform::SettingsStore::Machine();
}
const char* Safe(const char* s) {
  return s ? s : "";
}
}  // namespace

bool ReadRegDword(const char* subKey, const char* name, std::uint32_t& target) {
  target = 0;
  platform::StoredValue v;
  if (!Store().QueryValue(Safe(subKey), Safe(name), v)) return false;
  if (v.type != platform::ValueType::Number32 || v.data.size() != 4) return false;
  target = static_cast<std::uint32_t>(v.data[0]) | static_cast<std::uint32_t>(v.data[1]) << 8 |
           static_cast<std::uint32_t>(v.data[2]) << 16 | static_cast<std::uint32_t>(v.data[3]) << 24;
  return true;
}

bool ReadRegDword(const char* subKey, const char* name, int& target) {
  std::uint32_t v = 0;
  bool ok = ReadRegDword(subKey, name, v);
  target = static_cast<int>(v);
  return ok;
}

bool WriteRegDword(const char* subKey, const char* name, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return Store().SetValue(Safe(subKey), Safe(name), platform::ValueType::Number32, bytes, 4);
}

bool ReadRegString(const char* subKey, const char* name, XStringA& target) {
  platform::StoredValue v;
  if (!Store().QueryValue(Safe(subKey), Safe(name), v) || v.type != platform::ValueType::Text) return false;
  if (v.data.empty()) {
    target.Empty();
    return false;
  }
  // The stored bytes end with a NUL; the text ends at the first NUL.
  std::size_t n = 0;
  while (n < v.data.size() && v.data[n] != 0) ++n;
  target = XStringA(reinterpret_cast<const char*>(v.data.data()), static_cast<int>(n));
  platform::SecureZero(v.data.data(), v.data.size());
  return true;
}

bool WriteRegString(const char* subKey, const char* name, const XStringA& text) {
  return Store().SetValue(Safe(subKey), Safe(name), platform::ValueType::Text, text.c_str(),
                          static_cast<std::size_t>(text.GetLength()) + 1);
}
