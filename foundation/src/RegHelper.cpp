/*
 * Reads typed values from the machine settings store for callers that want text or a number. Query
 * checks the key, then fetches the value. GetValue turns each value type into text and/or a
 * number, and GetString and GetNumber accept only their matching types. Raw value bytes are zeroed
 * before GetValueType and GetValue return.
 */
#include "foundation/RegHelper.h"

#include "foundation/TraceLog.h"
#include "platform/SecureWipe.h"
#include "platform/SettingsStore.h"

namespace {

using platform::ValueType;

// Reads the value; logs the registry's open error when the key is missing.
bool Query(const char* where, const char* subKey, const char* name, platform::StoredValue& v) {
  platform::SettingsStore& store = platform::SettingsStore::Machine();
  // A missing key is logged with a fixed error code and reported as failure; a present key with a
  // missing value fails without a log line.
  if (!store.KeyExists(subKey ? subKey : "")) {
    TRV_ERROR(kTraceGeneral, where, "RegOpenKeyEx(GetLastError:%d)", 2);
    return false;
  }
  return store.QueryValue(subKey ? subKey : "", name ? name : "", v);
}

}  // namespace

unsigned CRegHelper::GetValueType(const char* subKey, const char* name, bool /*wow64*/) {
  platform::StoredValue v;
  // None is returned both for a missing key and for a missing value.
  if (!Query("CRegHelper::GetValueType", subKey, name, v)) return static_cast<unsigned>(ValueType::None);
  platform::SecureZero(v.data.data(), v.data.size());
  return static_cast<unsigned>(v.type);
}

unsigned CRegHelper::GetValue(const char* subKey, const char* name, bool /*wow64*/, XStringA& text, unsigned& number) {
  platform::StoredValue v;
  if (!Query("CRegHelper::GetValue", subKey, name, v)) return static_cast<unsigned>(ValueType::None);
  switch (v.type) {
    case ValueType::Text: {
      const std::string_view value = platform::DecodeText(v);
      text = XStringA(value.data(), static_cast<int>(value.size()));
      break;
    }
    case ValueType::MultiText:
      // Each text followed by "\n".
      text.Empty();
      // Two stored texts "a" and "b" give "a\nb\n".
      for (std::string_view part : platform::DecodeMultiText(v)) {
        text.Append(part.data(), static_cast<int>(part.size()));
        text += "\n";
      }
      break;
    case ValueType::Binary:
      // Only the count of bytes read (at most 10) is reported.
      number = static_cast<unsigned>(v.data.size() < 10 ? v.data.size() : 10);
      break;
    case ValueType::Number32:
      // Extra bytes are only logged; decoding still goes ahead.
      if (v.data.size() > 4)
        TRV_INFO(kTraceGeneral, "CRegHelper::GetValue", "REG_DWORD ERROR_MORE_DATA, size:%d\n", v.data.size());
      number = platform::DecodeNumber32(v);
      text.Format("%u", number);
      break;
    case ValueType::Number64:
      if (v.data.size() > 8)
        TRV_INFO(kTraceGeneral, "CRegHelper::GetValue", "REG_QWORD ERROR_MORE_DATA, size:%d\n", v.data.size());
      // Only the low 32 bits are kept: 0x100000005 gives number 5 and text "5".
      number = static_cast<unsigned>(platform::DecodeNumber64(v) & 0xFFFFFFFFu);
      text.Format("%u", number);
      break;
    default:
      break;
  }
  platform::SecureZero(v.data.data(), v.data.size());
  return static_cast<unsigned>(v.type);
}

bool CRegHelper::GetString(const char* subKey, const char* name, XStringA& text, bool wow64) {
  unsigned number = 0;
  XStringA value;
  unsigned type = GetValue(subKey, name, wow64, value, number);
  if (type == static_cast<unsigned>(ValueType::Text) || type == static_cast<unsigned>(ValueType::MultiText)) {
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
  // Only the two number types count; the int comes from the decimal text GetValue wrote, not from
  // number.
  if (type != static_cast<unsigned>(ValueType::Number32) && type != static_cast<unsigned>(ValueType::Number64))
    return false;
  number = value.ToInt();
  return true;
}
