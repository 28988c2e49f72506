/*
 * Implements a UTF-16 string kept in a zeroed buffer of length + 1 units and wiped before it is
 * freed, with Latin-1 conversion from XStringA and a narrow copy cached until the next assignment.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/XString.h"
#include "platform/SecureWipe.h"

namespace {

char16_t* NewWide(int n) {
  auto* p = static_cast<char16_t*>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char16_t)));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreeWide(char16_t* p, int n) {
  if (p == nullptr) return;
  // length is the only size kept, so n + 1 units covers the whole buffer including the terminator.
  platform::SecureZero(p, (static_cast<std::size_t>(n) + 1) * sizeof(char16_t));
  std::free(p);
}

int WideLength(const char16_t* s) {
  int n = 0;
  if (s != nullptr)
    while (s[n] != 0) ++n;
  return n;
}

}  // namespace

XStringW::XStringW() : text_(NewWide(0)), length_(0) {}

XStringW::XStringW(const char16_t* text) : XStringW() {
  Assign(text, WideLength(text));
}

XStringW::XStringW(const XStringA& narrow) : XStringW() {
  // 8-bit text is taken as Latin-1: each byte is one code point.
  int n = narrow.GetLength();
  char16_t* p = NewWide(n);
  for (int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(narrow[i]);
  FreeWide(text_, length_);
  text_ = p;
  length_ = n;
}

XStringW::XStringW(const XStringW& other) : XStringW() {
  Assign(other.text_, other.length_);
}

XStringW& XStringW::operator=(const XStringW& other) {
  if (this != &other) Assign(other.text_, other.length_);
  return *this;
}

XStringW::~XStringW() {
  FreeWide(text_, length_);
  delete shadow_;
}

void XStringW::Assign(const char16_t* text, int n) {
  // The new buffer is filled before the old one is freed, so text may point into this string's own
  // buffer.
  char16_t* p = NewWide(n);
  if (n > 0) std::memcpy(p, text, static_cast<std::size_t>(n) * sizeof(char16_t));
  FreeWide(text_, length_);
  text_ = p;
  length_ = n;
  delete shadow_;
  shadow_ = nullptr;
}

const XStringA& XStringW::Narrow() const {
  if (shadow_ == nullptr) {
    std::string s(static_cast<std::size_t>(length_), '\0');
    for (int i = 0; i < length_; ++i)
      s[static_cast<std::size_t>(i)] = text_[i] < 256 ? static_cast<char>(text_[i]) : '?';
    shadow_ = new XStringA(s);
    // The temporary is wiped; the cached copy lives until Assign or the destructor deletes it.
    platform::SecureZero(s.data(), s.size());
  }
  return *shadow_;
}
