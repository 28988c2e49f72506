/*
 * EnglishText parses the whole JSON table on each call, looks up the id as a decimal key, falls
 * back to "message <id>" when it is absent, drops carriage returns and turns newlines into spaces.
 */
#include "cli/src/Messages.h"

#include <rapidjson/document.h>

namespace cli {

std::string EnglishText(int id) {
  rapidjson::Document table;
  table.Parse(kEnglishStrings);
  const std::string key = std::to_string(id);
  if (!table.IsObject() || !table.HasMember(key.c_str()) || !table[key.c_str()].IsString()) {
    return "message " + key;
  }
  std::string text = table[key.c_str()].GetString();
  std::string flat;
  for (const char c : text) {
    if (c == '\r') continue;
    flat += c == '\n' ? ' ' : c;
  }
  return flat;
}

}  // namespace cli
