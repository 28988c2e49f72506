#pragma once
// Not part of the platform interface: the one quoting of arguments into a
// Windows command line, used by every process start of the backend and
// tested on its own.
#include <string>
#include <vector>

namespace platform::detail {

// An argument written so that the C runtime's parser (and
// CommandLineToArgvW) reads back exactly the same text: left bare when it
// has no blank, tab, line end or quote and is not empty; otherwise in
// quotes, with each quote preceded by a backslash and the backslashes
// before a quote (or before the closing quote) doubled.
std::wstring QuoteArgument(const std::wstring& argument);

// The program (in quotes: the parser reads the first word without
// backslash rules) followed by each argument quoted as above, separated by
// single blanks.
std::wstring BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace platform::detail
