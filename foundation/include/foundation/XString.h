#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/FormatArg.h"

class XStringAList;

// 8-bit text whose buffer is overwritten with zeros before it is released.
// Not locked: one thread at a time.
class XStringA {
 public:
  XStringA();
  XStringA(const char* text);  // NOLINT: implicit like the texts it replaces
  XStringA(const char* text, int n);
  XStringA(std::string_view text);
  XStringA(const XStringA& other);
  XStringA(XStringA&& other) noexcept;
  XStringA& operator=(const XStringA& other);
  XStringA& operator=(XStringA&& other) noexcept;
  XStringA& operator=(const char* text);
  virtual ~XStringA();

  const char* c_str() const { return text_; }
  operator const char*() const { return text_; }  // NOLINT
  int GetLength() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  static constexpr int CharSize() { return 1; }
  std::string_view View() const { return {text_, static_cast<std::size_t>(length_)}; }
  std::string Str() const { return std::string(View()); }

  void Append(const char* bytes, int n);
  void Append(const char* text);
  void Append(const XStringA& other) { Append(other.text_, other.length_); }
  XStringA& operator+=(const XStringA& other) {
    Append(other);
    return *this;
  }
  XStringA& operator+=(const char* text) {
    Append(text);
    return *this;
  }
  XStringA& operator+=(char c) {
    Append(&c, 1);
    return *this;
  }
  void Empty();

  template <class... Args>
  void Format(const char* format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
    Assign(FormatText(format, list, sizeof...(Args)));
  }
  template <class... Args>
  void AppendFormat(const char* format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
    std::string s = FormatText(format, list, sizeof...(Args));
    Append(s.data(), static_cast<int>(s.size()));
    std::fill(s.begin(), s.end(), '\0');
  }

  XStringA Left(int n) const;
  XStringA Right(int n) const;
  XStringA Mid(int start) const;
  XStringA Mid(int start, int n) const;
  int Find(const char* text, int start = 0) const;
  int Find(char c, int start = 0) const;
  int ReverseFind(char c) const;
  bool StartsWith(const char* prefix) const;
  bool IsHexText() const;
  int ToInt() const;
  // The leading decimal integer as ToInt reads it (blanks, then an optional
  // sign, then digits; text without digits reads as 0), but false when the
  // number does not fit in an int instead of a wrapped value.
  bool ToIntChecked(int& value) const;
  // Pieces between separator characters (each character of separators is
  // one separator); empty pieces are dropped when skipEmpty is set.
  XStringAList Split(const char* separators, bool skipEmpty) const;
  void MakeUpper();
  void MakeLower();
  // Replaces every occurrence of from by to; returns the count.
  int Replace(const char* from, const char* to);
  // Removes every occurrence of the character; returns the count.
  int Remove(char c);
  void Trim();

  char operator[](int i) const { return text_[i]; }
  bool operator==(const XStringA& o) const { return View() == o.View(); }
  bool operator==(const char* o) const { return View() == std::string_view(o ? o : ""); }
  bool operator!=(const XStringA& o) const { return !(*this == o); }
  bool operator<(const XStringA& o) const { return View() < o.View(); }
  int CompareNoCase(const char* other) const;

 private:
  void Assign(const char* bytes, int n);
  void Assign(std::string&& s);  // wipes s afterwards
  void Reserve(int n);           // keeps the text

  char* text_;
  int length_;
  int reserved_ = 0;
  int capacity_;
};

XStringA operator+(const XStringA& a, const XStringA& b);

// 16-bit text with the same wiping rule; converts to and from 8-bit text
// (Latin-1 for code points below 256, "?" for others).
class XStringW {
 public:
  XStringW();
  XStringW(const char16_t* text);  // NOLINT
  explicit XStringW(const XStringA& narrow);
  XStringW(const XStringW& other);
  XStringW& operator=(const XStringW& other);
  virtual ~XStringW();

  const char16_t* c_str() const { return text_; }
  int GetLength() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  static constexpr int CharSize() { return 2; }
  // The text in 8-bit form (kept as the shadow until the string changes).
  const XStringA& Narrow() const;

 private:
  void Assign(const char16_t* text, int n);
  char16_t* text_;
  int length_;
  mutable XStringA* shadow_ = nullptr;
};
