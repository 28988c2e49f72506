#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

class XStringA;
class XStringW;

// One argument of the "%@"-aware formatter, captured by value or by pointer
// so that the formatter can check every conversion against what it got
// instead of reading a C variable argument list blindly.
struct FormatArg {
  enum class Kind { Signed, Unsigned, Double, Text, StringA, StringW, Pointer };
  Kind kind;
  union {
    std::int64_t i;
    std::uint64_t u;
    double d;
    const char* s;
    const XStringA* a;
    const XStringW* w;
    const void* p;
  };

  FormatArg(const XStringA& v) : kind(Kind::StringA), a(&v) {}
  FormatArg(const XStringW& v) : kind(Kind::StringW), w(&v) {}
  FormatArg(const char* v) : kind(Kind::Text), s(v) {}
  FormatArg(char* v) : kind(Kind::Text), s(v) {}
  FormatArg(const std::string& v) : kind(Kind::Text), s(v.c_str()) {}
  FormatArg(std::nullptr_t) : kind(Kind::Text), s(nullptr) {}
  FormatArg(const void* v) : kind(Kind::Pointer), p(v) {}
  FormatArg(double v) : kind(Kind::Double), d(v) {}
  FormatArg(float v) : kind(Kind::Double), d(v) {}
  FormatArg(bool v) : kind(Kind::Signed), i(v ? 1 : 0) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind(Kind::Signed), i(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind(Kind::Unsigned), u(v) {}
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FormatArg(T v) : kind(Kind::Signed), i(static_cast<std::int64_t>(v)) {}
};

// Formats like printf, plus "%@" which inserts a string object as it stands.
// A conversion whose argument is missing inserts nothing; an argument of the
// wrong kind is converted (a number for "%s" is printed as a number, a text
// for "%d" inserts nothing), so a mistaken format never reads wild memory.
std::string FormatText(const char* format, const FormatArg* args, std::size_t count);
