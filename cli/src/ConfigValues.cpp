/*
 * Describes each settings-store value that `config` knows and reads or writes one by its entry.
 * FindConfigValue matches a name against the static table in any case and returns a pointer into
 * it, which the read and write functions then take. ReadConfigValue turns a stored string or DWORD
 * into text. WriteConfigValue checks the text against the entry's rules, compares it with what
 * ReadConfigValue finds, and writes only when the value differs and check is off. It sets changed
 * on every path that returns true.
 */
#include "cli/src/ConfigValues.h"

#include <cstdint>
#include <limits>

#include "cli/src/CliCommon.h"
#include "foundation/Registry.h"
#include "nvimage/CommonNv.h"

namespace cli {

namespace {

// A stored number takes at most ten digits, leading zeros included.
constexpr std::size_t kValueDigits = 10;

// Only A to Z are folded, so the match is ASCII-only: "showstatistics" matches "ShowStatistics",
// but "ShowStat" does not, because both strings must end at the same place.
bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// Whether a number may be stored in the value.
bool NumberAllowed(const std::string& name, long long v) {
  // A name not listed here refuses every number, so each DWORD entry of the table needs a line
  // here. For example, DitheringOption takes 0 to 7 or 255 but not 8.
  if (name == "ShowStatistics" || name == "connectLikeSerial") return v == 0 || v == 1;
  if (name == "DitheringOption") return (v >= 0 && v <= 7) || v == 255;
  if (name == "uPortType") return v >= 0 && v <= 3;
  if (name == "uBaudrate") return v >= 1 && v <= 4000000;
  if (name == "uDatabit") return v == 7 || v == 8;
  if (name == "uParity") return v >= 0 && v <= 2;
  if (name == "uStopbit") return v == 0 || v == 2;
  if (name == "uFlowcontrol") return v == 0 || v == 1;
  return false;
}

}  // namespace

// The table is built once, on the first call, and lives until the program ends. The pointers
// FindConfigValue returns into it therefore stay valid, and the order here is the order `config
// list` shows.
const std::vector<ConfigValue>& ConfigValues() {
  static const std::vector<ConfigValue> values = {
      {"ShowStatistics", kVelmaraKey, false, false, "0 or 1",
       "1: a settings read also reads the usage counters and the settings window shows its Statistics page"},
      {"connectLikeSerial", kVelmaraKey, false, false, "0 or 1",
       "1 (also when absent): a Bluetooth port is opened as a plain serial port"},
      {"DitheringOption", CCommonNv::kRegistryKey, false, false, "0 to 7, or 255 for none",
       "how pictures are dithered for the NV memory: 0 to 7 a method, 255 none; absent means 0"},
      {"FactoryBtPin", kVelmaraKey, true, true, "1 to 16 characters",
       "the Bluetooth PIN a factory reset gives the printer (a secret); absent means 5183"},
      {"uPortType", kVelmaraKey, false, false, "0 serial, 1 Bluetooth, 2 USB, 3 TCP/IP",
       "the main window's stored interface; the printer velmara-cli uses when none is given"},
      {"uPort", kVelmaraKey, true, false, "COMn, a USB device interface path, or NET and an IPv4 address",
       "the stored port"},
      {"uBaudrate", kVelmaraKey, false, false, "a baud rate, or for TCP/IP the TCP port",
       "the stored baud rate (TCP/IP: the TCP port number)"},
      {"uDatabit", kVelmaraKey, false, false, "7 or 8", "the stored data bits"},
      {"uParity", kVelmaraKey, false, false, "0 none, 1 odd, 2 even", "the stored parity"},
      {"uStopbit", kVelmaraKey, false, false, "0 one stop bit, 2 two", "the stored stop bits"},
      {"uFlowcontrol", kVelmaraKey, false, false, "0 none, 1 DTR/DSR", "the stored flow control"},
  };
  return values;
}

// A linear scan that returns the first entry whose name matches.
const ConfigValue* FindConfigValue(const std::string& name) {
  for (const ConfigValue& v : ConfigValues()) {
    if (EqualNoCase(name, v.name)) return &v;
  }
  return nullptr;
}

bool ReadConfigValue(const ConfigValue& value, std::string& text) {
  // A text value comes back exactly as stored. A DWORD comes back in decimal without leading
  // zeros, which WriteConfigValue relies on when it compares numbers.
  if (value.text) {
    XStringA stored;
    if (!ReadRegString(value.key, value.name, stored)) return false;
    text = stored.Str();
    return true;
  }
  std::uint32_t stored = 0;
  if (!ReadRegDword(value.key, value.name, stored)) return false;
  text = std::to_string(stored);
  return true;
}

bool WriteConfigValue(const ConfigValue& value, const std::string& text, bool check, bool& changed,
                      std::string& error) {
  const std::string name = value.name;
  // Cleared first, so every refusal or store error returns with changed false.
  changed = false;
  std::string stored;
  // A value that is absent, or that cannot be read as this entry's type, counts as not held, so
  // any valid text then counts as a change.
  const bool held = ReadConfigValue(value, stored);
  if (value.text) {
    bool ok = !text.empty();
    // Text must not be empty. FactoryBtPin also takes at most 16 characters and uPort at most 255;
    // other text entries have no length limit here.
    if (name == "FactoryBtPin") ok = ok && text.size() <= 16;
    if (name == "uPort") ok = ok && text.size() <= 255;
    if (!ok) {
      error = name + " takes " + value.allowed;
      return false;
    }
    changed = !held || stored != text;
    // With check, the result and changed are reported without writing.
    if (!changed || check) return true;
    if (!WriteRegString(value.key, value.name, XStringA(text))) {
      error = "the settings store cannot be written";
      return false;
    }
    return true;
  }
  long long number = 0;
  // ParseDecimal takes at most kValueDigits digits, and NumberAllowed then applies the per-name
  // range. For example, "007" for uDatabit parses to 7 and passes, while "9" is refused with the
  // allowed values in the message.
  if (!ParseDecimal(text, kValueDigits, 0, std::numeric_limits<long long>::max(), number) ||
      !NumberAllowed(name, number)) {
    error = name + " takes " + value.allowed + ", not \"" + text + "\"";
    return false;
  }
  // Numbers are compared as numbers: 007 is the 7 the store holds.
  changed = !held || stored != std::to_string(number);
  if (!changed || check) return true;
  // Every range NumberAllowed accepts fits in 32 bits (the largest is 4000000), so the cast keeps
  // the value.
  if (!WriteRegDword(value.key, value.name, static_cast<std::uint32_t>(number))) {
    error = "the settings store cannot be written";
    return false;
  }
  return true;
}

}  // namespace cli
