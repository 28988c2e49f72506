/*
 * Implements a byte string whose buffer holds capacity_ + 1 bytes, starting zeroed, with a
 * terminating zero after length_ bytes; discarded buffers and shrunk tails are wiped before being
 * freed or reused. Assign and Append are the paths that write bytes; they grow the buffer when
 * needed and accept source bytes from the string's own buffer. Slicing and search clamp or check
 * their positions, and edits that build a new text hand it to Assign so the temporary is wiped
 * too.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/XString.h"
#include "foundation/XStringAList.h"
#include "platform/SecureWipe.h"

namespace {

char* NewBuffer(int capacity) {
  // calloc zeroes all capacity + 1 bytes, so the terminator and unused room start as zero.
  char* p = static_cast<char*>(std::calloc(static_cast<std::size_t>(capacity) + 1, 1));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreeBuffer(char* p, int capacity) {
  if (p == nullptr) return;
  platform::SecureZero(p, static_cast<std::size_t>(capacity) + 1);
  std::free(p);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

XStringA::XStringA() : text_(NewBuffer(0)), length_(0), capacity_(0) {}

XStringA::XStringA(const char* text) : XStringA() {
  if (text != nullptr) Assign(text, static_cast<int>(std::strlen(text)));
}

XStringA::XStringA(const char* text, int n) : XStringA() {
  if (text != nullptr && n > 0) Assign(text, n);
}

XStringA::XStringA(std::string_view text) : XStringA() {
  Assign(text.data(), static_cast<int>(text.size()));
}

XStringA::XStringA(const XStringA& other) : XStringA() {
  Assign(other.text_, other.length_);
}

XStringA::XStringA(XStringA&& other) noexcept : text_(other.text_), length_(other.length_), capacity_(other.capacity_) {
  // The moved-from string keeps a valid empty buffer.
  other.text_ = static_cast<char*>(std::calloc(1, 1));
  other.length_ = 0;
  other.capacity_ = 0;
}

XStringA& XStringA::operator=(const XStringA& other) {
  if (this != &other) Assign(other.text_, other.length_);
  return *this;
}

XStringA& XStringA::operator=(XStringA&& other) noexcept {
  if (this != &other) {
    std::swap(text_, other.text_);
    std::swap(length_, other.length_);
    std::swap(capacity_, other.capacity_);
    // After the swap, other holds our old text; Empty wipes it there rather than leaving it
    // readable until other is destroyed.
    other.Empty();
  }
  return *this;
}

XStringA& XStringA::operator=(const char* text) {
  std::string_view v(text ? text : "");
  // text may point into our own buffer, as in s = s.c_str() + 2; the piece is copied out first.
  if (text_ != nullptr && text >= text_ && text <= text_ + length_) {
    XStringA copy(v);  // assigning a piece of ourselves
    return *this = std::move(copy);
  }
  Assign(v.data(), static_cast<int>(v.size()));
  return *this;
}

XStringA::~XStringA() {
  if (text_ != nullptr) FreeBuffer(text_, capacity_);
}

void XStringA::Reserve(int n) {
  // Never shrinks; content and length are kept, and the new room is zero.
  if (n <= capacity_ && text_ != nullptr) return;
  char* p = NewBuffer(n);
  if (text_ != nullptr) {
    std::memcpy(p, text_, static_cast<std::size_t>(length_));
    FreeBuffer(text_, capacity_);
  }
  text_ = p;
  capacity_ = n;
}

void XStringA::Assign(const char* bytes, int n) {
  if (n < 0) n = 0;
  // A moved-from string whose empty buffer could not be allocated has none.
  if (n > capacity_ || text_ == nullptr) {
    // New buffer first: bytes may point into the old one.
    char* p = NewBuffer(n);
    std::memcpy(p, bytes, static_cast<std::size_t>(n));
    FreeBuffer(text_, capacity_);
    text_ = p;
    capacity_ = n;
  } else {
    std::memmove(text_, bytes, static_cast<std::size_t>(n));
    // Wipes the old bytes past the new end, including the terminator slot: shrinking "secret" to
    // "ab" leaves no "cret" behind.
    platform::SecureZero(text_ + n, static_cast<std::size_t>(capacity_ - n) + 1);
  }
  length_ = n;
  text_[length_] = '\0';
}

void XStringA::Assign(std::string&& s) {
  Assign(s.data(), static_cast<int>(s.size()));
  platform::SecureZero(s.data(), s.size());
}

void XStringA::Append(const char* bytes, int n) {
  if (bytes == nullptr || n <= 0) return;
  if (length_ + n > capacity_) {
    // Growth at least doubles: length 5, capacity 5, appending 3 gives capacity 10, so repeated
    // small appends do not reallocate each time.
    int newCap = std::max(length_ + n, capacity_ * 2);
    char* p = NewBuffer(newCap);
    std::memcpy(p, text_, static_cast<std::size_t>(length_));
    std::memcpy(p + length_, bytes, static_cast<std::size_t>(n));
    FreeBuffer(text_, capacity_);
    text_ = p;
    capacity_ = newCap;
  } else {
    std::memmove(text_ + length_, bytes, static_cast<std::size_t>(n));
  }
  length_ += n;
  text_[length_] = '\0';
}

void XStringA::Append(const char* text) {
  if (text != nullptr) Append(text, static_cast<int>(std::strlen(text)));
}

void XStringA::Empty() {
  // Capacity is kept for reuse; zeroing the old bytes also leaves text_[0] as the terminator.
  platform::SecureZero(text_, static_cast<std::size_t>(length_));
  length_ = 0;
}

XStringA XStringA::Left(int n) const {
  return XStringA(text_, std::clamp(n, 0, length_));
}

XStringA XStringA::Right(int n) const {
  // Right(10) of "abc" is "abc"; Right(-1) is empty.
  n = std::clamp(n, 0, length_);
  return XStringA(text_ + length_ - n, n);
}

XStringA XStringA::Mid(int start) const {
  return Mid(start, length_);
}

XStringA XStringA::Mid(int start, int n) const {
  // Mid(2, 100) of "hello" is "llo"; a start past the end gives an empty string.
  start = std::clamp(start, 0, length_);
  n = std::clamp(n, 0, length_ - start);
  return XStringA(text_ + start, n);
}

int XStringA::Find(const char* text, int start) const {
  // A start equal to length is allowed, so an empty text is found there; a null text or
  // out-of-range start gives -1.
  if (text == nullptr || start < 0 || start > length_) return -1;
  std::size_t pos = View().find(text, static_cast<std::size_t>(start));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int XStringA::Find(char c, int start) const {
  if (start < 0 || start > length_) return -1;
  std::size_t pos = View().find(c, static_cast<std::size_t>(start));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int XStringA::ReverseFind(char c) const {
  std::size_t pos = View().rfind(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

bool XStringA::StartsWith(const char* prefix) const {
  // A null prefix counts as a match.
  return prefix == nullptr || View().substr(0, std::strlen(prefix)) == prefix;
}

bool XStringA::IsHexText() const {
  int digits = 0;
  for (int i = 0; i < length_; ++i) {
    char c = text_[i];
    if (IsBlank(c)) continue;
    // Blanks are skipped and the digit count must be even: "0A 1b" passes, "ABC" does not.
    if (!std::strchr("0123456789ABCDEFabcdef", c) || c == '\0') return false;
    ++digits;
  }
  return digits > 0 && digits % 2 == 0;
}

int XStringA::ToInt() const {
  return std::atoi(text_);
}

bool XStringA::ToIntChecked(int& value) const {
  const char* p = text_;
  const char* end = text_ + length_;
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // from_chars takes a minus sign but no plus sign.
  if (p < end && *p == '+' && p + 1 < end && p[1] != '-') ++p;
  int parsed = 0;
  const std::from_chars_result r = std::from_chars(p, end, parsed);
  // Only overflow returns false, leaving value untouched; text that is not a number, such as
  // "abc", returns true with value 0.
  if (r.ec == std::errc::result_out_of_range) return false;
  value = r.ec == std::errc() ? parsed : 0;
  return true;
}

XStringAList XStringA::Split(const char* separators, bool skipEmpty) const {
  XStringAList list;
  const char* seps = separators ? separators : "";
  int begin = 0;
  // Runs one step past the end to emit the last piece: "a,,b" on "," gives "a", "" and "b", or "a"
  // and "b" with skipEmpty; an empty string gives one empty piece unless skipEmpty.
  for (int i = 0; i <= length_; ++i) {
    if (i < length_ && (text_[i] == '\0' || !std::strchr(seps, text_[i]))) continue;
    if (!(skipEmpty && i == begin)) list.Add(XStringA(text_ + begin, i - begin));
    begin = i + 1;
  }
  return list;
}

void XStringA::MakeUpper() {
  // ASCII letters only; other bytes stay as they are.
  for (int i = 0; i < length_; ++i)
    if (text_[i] >= 'a' && text_[i] <= 'z') text_[i] = static_cast<char>(text_[i] - 'a' + 'A');
}

void XStringA::MakeLower() {
  for (int i = 0; i < length_; ++i)
    if (text_[i] >= 'A' && text_[i] <= 'Z') text_[i] = static_cast<char>(text_[i] - 'A' + 'a');
}

int XStringA::Replace(const char* from, const char* to) {
  if (from == nullptr || *from == '\0') return 0;
  std::string_view f(from), t(to ? to : "");
  std::string out;
  int count = 0;
  std::size_t i = 0;
  std::string_view v = View();
  while (true) {
    // Matches are taken left to right without overlap: replacing "aa" with "b" in "aaa" gives "ba"
    // and returns 1.
    std::size_t j = v.find(f, i);
    if (j == std::string_view::npos) break;
    out.append(v.substr(i, j - i));
    out.append(t);
    i = j + f.size();
    ++count;
  }
  if (count == 0) return 0;
  out.append(v.substr(i));
  Assign(std::move(out));
  return count;
}

// Compacts in place and wipes the freed tail: removing '-' from "a-b-c" gives "abc" and returns 2.
int XStringA::Remove(char c) {
  int w = 0;
  for (int r = 0; r < length_; ++r)
    if (text_[r] != c) text_[w++] = text_[r];
  int removed = length_ - w;
  platform::SecureZero(text_ + w, static_cast<std::size_t>(removed));
  length_ = w;
  return removed;
}

void XStringA::Trim() {
  // Only space, tab, CR and LF are trimmed, from both ends; an unchanged string is not copied.
  int b = 0, e = length_;
  while (b < e && (IsBlank(text_[b]) || text_[b] == '\r' || text_[b] == '\n')) ++b;
  while (e > b && (IsBlank(text_[e - 1]) || text_[e - 1] == '\r' || text_[e - 1] == '\n')) --e;
  if (b == 0 && e == length_) return;
  XStringA copy(text_ + b, e - b);
  *this = std::move(copy);
}

int XStringA::CompareNoCase(const char* other) const {
  // Lowercases copies, so only ASCII letters fold; a null other compares as an empty string.
  XStringA a(*this), b(other);
  a.MakeLower();
  b.MakeLower();
  return a.View().compare(b.View());
}

XStringA operator+(const XStringA& a, const XStringA& b) {
  XStringA r(a);
  r.Append(b);
  return r;
}
