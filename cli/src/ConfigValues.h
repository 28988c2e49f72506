#pragma once
#include <string>
#include <vector>

namespace cli {

// A value of the settings store that the program reads, as `config` shows it.
struct ConfigValue {
  const char* name;     // the stored value's name
  const char* key;      // its key under HKEY_LOCAL_MACHINE
  bool text;            // REG_SZ; otherwise REG_DWORD
  bool secret;          // shown masked unless asked for
  const char* allowed;  // the values it takes, for people ("0 or 1")
  const char* meaning;
};

// Every value `config` knows, in the order `config list` shows them.
const std::vector<ConfigValue>& ConfigValues();

// The entry for name (any case); nullptr when there is none.
const ConfigValue* FindConfigValue(const std::string& name);

// Reads the value as text; false when it is not stored (or has another type).
bool ReadConfigValue(const ConfigValue& value, std::string& text);

// Checks text against the value's rules and stores it unless the store
// holds that value already (of its type); changed tells whether it did not.
// With check nothing is stored: changed tells whether it would be. False
// with error set when the value is refused or the store cannot be written.
bool WriteConfigValue(const ConfigValue& value, const std::string& text, bool check, bool& changed, std::string& error);

}  // namespace cli
