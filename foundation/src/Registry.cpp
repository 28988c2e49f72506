#include "foundation/Registry.h"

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
  target = platform::DecodeNumber32(v);
  return true;
}

bool ReadRegDword(const char* subKey, const char* name, int& target) {
  std::uint32_t v = 0;
  bool ok = ReadRegDword(subKey, name, v);
  target = static_cast<int>(v);
  return ok;
}

bool WriteRegDword(const char* subKey, const char* name, std::uint32_t value) {
  return Store().SetValue(Safe(subKey), Safe(name), platform::EncodeNumber32(value));
}

bool ReadRegString(const char* subKey, const char* name, XStringA& target) {
  platform::StoredValue v;
  if (!Store().QueryValue(Safe(subKey), Safe(name), v) || v.type != platform::ValueType::Text) return false;
  if (v.data.empty()) {
    target.Empty();
    return false;
  }
  const std::string_view text = platform::DecodeText(v);
  target = XStringA(text.data(), static_cast<int>(text.size()));
  platform::SecureZero(v.data.data(), v.data.size());
  return true;
}

bool WriteRegString(const char* subKey, const char* name, const XStringA& text) {
  return Store().SetValue(Safe(subKey), Safe(name), platform::EncodeText(text.View()));
}
