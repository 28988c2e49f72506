#pragma once
#include <string>

namespace cli {

// The English string table (JSON: id -> text).
extern const char* const kEnglishStrings;

// The English text of a string-table id, "message <id>" when it has none;
// line breaks become spaces.
std::string EnglishText(int id);

}  // namespace cli
