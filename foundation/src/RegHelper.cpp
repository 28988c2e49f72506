#include "foundation/RegHelper.h"

#include <cstring>

#include "foundation/TraceLog.h"
#include "platform/SecureWipe.h"
#include "platform/SettingsStore.h"

namespace {

// Reads the value; logs the registry's open error when the key is missing.
bool Query(const char* where, const char* subKey, const char* name, platform::StoredValue& v) {
  platform::SettingsStore& store = platform::SettingsStore::Machine();
  if (!store.KeyExists(subKey ? subKey : "")) {
    TRV_ERROR(kTraceGeneral, where, "RegOpenKeyEx(GetLastError:%d)", 2);
    return false;
  }
  return store.QueryValue(subKey ? subKey : "", name ? name : "", v);
}

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& d, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n && i < d.size(); ++i) v |= static_cast<std::uint64_t>(d[i]) << (8 * i);
  return v;
}

// Text of a REG_SZ value: up to its first NUL.
XStringA TextOf(const std::vector<std::uint8_t>& d) {
  std::size_t n = 0;
  while (n < d.size() && d[n] != 0) ++n;
  return XStringA(reinterpret_cast<const char*>(d.data()), static_cast<int>(n));
}

// Texts of a REG_MULTI_SZ value, each followed by "\n", up to the first empty one.
XStringA MultiTextOf(const std::vector<std::uint8_t>& d) {
  XStringA out;
  std::size_t i = 0;
  while (i < d.size() && d[i] != 0) {
    std::size_t j = i;
    while (j < d.size() && d[j] != 0) ++j;
    out.Append(reinterpret_cast<const char*>(d.data() + i), static_cast<int>(j - i));
    out += "\n";
    i = j + 1;
  }
  return out;
}

}  // namespace

unsigned CRegHelper::GetValueType(const char* subKey, const char* name, bool /*wow64*/) {
  platform::StoredValue v;
  if (!Query("CRegHelper::GetValueType", subKey, name, v)) return kRegNone;
  platform::SecureZero(v.data.data(), v.data.size());
  return static_cast<unsigned>(v.type);
}

unsigned CRegHelper::GetValue(const char* subKey, const char* name, bool /*wow64*/, XStringA& text, unsigned& number) {
  platform::StoredValue v;
  if (!Query("CRegHelper::GetValue", subKey, name, v)) return kRegNone;
  unsigned type = static_cast<unsigned>(v.type);
  switch (type) {
    case kRegSz:
      text = TextOf(v.data);
      break;
    case kRegMultiSz:
      text = MultiTextOf(v.data);
      break;
    case kRegBinary:
      // Only the count of bytes read (at most 10) is reported.
      number = static_cast<unsigned>(v.data.size() < 10 ? v.data.size() : 10);
      break;
    case kRegDword:
      if (v.data.size() > 4)
        TRV_INFO(kTraceGeneral, "CRegHelper::GetValue", "REG_DWORD ERROR_MORE_DATA, size:%d\n", v.data.size());
      number = static_cast<unsigned>(LittleEndian(v.data, 4));
      text.Format("%u", number);
      break;
    case kRegQword:
      if (v.data.size() > 8)
        TRV_INFO(kTraceGeneral, "CRegHelper::GetValue", "REG_QWORD ERROR_MORE_DATA, size:%d\n", v.data.size());
      number = static_cast<unsigned>(LittleEndian(v.data, 8) & 0xFFFFFFFFu);
      text.Format("%u", number);
      break;
    default:
      break;
  }
  platform::SecureZero(v.data.data(), v.data.size());
  return type;
}

bool CRegHelper::GetString(const char* subKey, const char* name, XStringA& text, bool wow64) {
  unsigned number = 0;
  XStringA value;
  unsigned type = GetValue(subKey, name, wow64, value, number);
  if (type == kRegSz || type == kRegMultiSz) {
    text = value;
    return true;
  }
  text.Empty();
  return false;
}

bool CRegHelper::GetNumber(const char* subKey, const char* name, int& number, bool wow64) {
  unsigned n = 0;
  XStringA value;
  unsigned type = GetValue(subKey, name, wow64, value, n);
  if (type != kRegDword && type != kRegQword) return false;
  number = value.ToInt();
  return true;
}
