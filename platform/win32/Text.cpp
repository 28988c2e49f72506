/*
 * Converts text between the program's UTF-8 and the UTF-16 that Windows W functions take, and
 * turns system error numbers into message text. Each conversion asks the system for the output
 * length first, sizes the string to it, then converts into it.
 */
#include "Text.h"

#include <windows.h>

namespace platform::win {

std::wstring Wide(const std::string& utf8) {
  // An empty string returns empty without a system call.
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // The length was passed explicitly, so n counts no terminator and the string holds exactly the
  // converted units.
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Narrow(const wchar_t* utf16) {
  // A null pointer yields an empty string.
  return utf16 != nullptr ? Narrow(std::wstring(utf16)) : std::string();
}

std::string ErrorText(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // With no system message the text is "error " and the number, e.g. "error 87". Trailing line
  // ends and spaces are then stripped.
  std::string out = n > 0 ? Narrow(std::wstring(text, n)) : "error " + std::to_string(error);
  // The system allocated this buffer because of FORMAT_MESSAGE_ALLOCATE_BUFFER, so LocalFree must
  // release it.
  if (text != nullptr) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace platform::win
