/*
 * Stores what `nv ensure` put under each key code as one settings-store text value per key code,
 * under a key per printer. Text() and ParseNvRecord() turn an NvRecord into a semicolon-separated
 * "name=value" text and back. NvRecordKey names the printer's key and NvRecordName names the value
 * for a key code, and the read, write and delete functions combine the two. A record is handed
 * back only when its text parses as four valid parts.
 */
#include "cli/src/NvRecord.h"

#include <cstdio>
#include <sstream>

#include "cli/src/CliCommon.h"
#include "cli/src/Target.h"
#include "foundation/Registry.h"
#include "platform/SettingsStore.h"

namespace cli {

namespace {

constexpr const char* kRecordsKey = "NvStored";

}  // namespace

std::string NvRecord::Text() const {
  return "sha256=" + sha256 + ";method=" + method + ";brightness=" + std::to_string(brightness) +
         ";width=" + std::to_string(width);
}

bool ParseNvRecord(const std::string& text, NvRecord& record) {
  NvRecord parsed;
  // Each accepted part adds one to this count, and the text must give exactly four, so a text of
  // three or five parts is rejected.
  int seen = 0;
  std::stringstream parts(text);
  for (std::string part; std::getline(parts, part, ';');) {
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = part.substr(0, eq);
    const std::string value = part.substr(eq + 1);
    long long number = 0;
    // The digest is checked only for its length of 64, not for the characters it contains.
    if (name == "sha256" && value.size() == 64) {
      parsed.sha256 = value;
    } else if (name == "method" && !value.empty()) {
      parsed.method = value;
    } else if (name == "brightness" && ParseDecimal(value, 3, 0, 100, number)) {
      parsed.brightness = static_cast<int>(number);
    } else if (name == "width" && ParseDecimal(value, 5, 1, 65535, number)) {
      parsed.width = static_cast<int>(number);
    } else {
      return false;
    }
    ++seen;
  }
  // Width 0 can only mean its part was absent, because a parsed width is at least 1; brightness 0
  // is valid, so it cannot be tested this way.
  if (seen != 4 || parsed.sha256.empty() || parsed.method.empty() || parsed.width == 0) return false;
  // The caller's record is assigned only on success, so a rejected text leaves it as it was.
  record = parsed;
  return true;
}

std::string NvRecordKey(const ConnectionSettings& settings, const std::string& model) {
  std::string printer = std::string(InterfaceName(settings.interfaceCode)) + " " + PortName(settings) + " " + model;
  for (char& c : printer) {
    if (c == '\\') c = '/';
  }
  return std::string(kVelmaraKey) + "\\" + kRecordsKey + "\\" + printer;
}

std::string NvRecordName(const std::string& keyCode) {
  std::string name;
  char pair[3];
  for (const char c : keyCode) {
    // The byte goes through unsigned char so a byte above 0x7F gives two digits rather than a
    // sign-extended value; "A1" gives "4131".
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    name += pair;
  }
  return name;
}

bool ReadNvRecord(const std::string& key, const std::string& keyCode, NvRecord& record) {
  XStringA text;
  return ReadRegString(key.c_str(), NvRecordName(keyCode).c_str(), text) && ParseNvRecord(text.Str(), record);
}

bool WriteNvRecord(const std::string& key, const std::string& keyCode, const NvRecord& record) {
  return WriteRegString(key.c_str(), NvRecordName(keyCode).c_str(), XStringA(record.Text()));
}

bool DeleteNvRecord(const std::string& key, const std::string& keyCode) {
  platform::SettingsStore& store = platform::SettingsStore::Machine();
  // A printer key that does not exist holds no record, which already counts as success.
  if (!store.KeyExists(key)) return true;
  if (keyCode.empty()) return store.DeleteKey(key);
  const std::string name = NvRecordName(keyCode);
  platform::StoredValue ignored;
  // A missing value is also success; DeleteValue runs only when QueryValue finds the value.
  return !store.QueryValue(key, name, ignored) || store.DeleteValue(key, name);
}

}  // namespace cli
