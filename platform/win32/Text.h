#pragma once
// Text crosses into Windows here and only here: UTF-8 inside the program,
// UTF-16 at every call of a W function. Bytes that are no valid UTF-8 become
// U+FFFD, never a failure, so a path or name always reaches the call.
#include <string>

namespace platform::win {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16);

// The system's message for an error number, without the trailing line end.
std::string ErrorText(unsigned long error);

}  // namespace platform::win
