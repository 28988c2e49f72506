/*
 * Splits a string into tokens separated by runs of any of the given separator characters, one
 * token per NextToken call.
 */
#include "foundation/TRVTokenizer.h"

#include <cstring>

CTRVTokenizer::CTRVTokenizer(const XStringA& text, const XStringA& separators) : text_(text), separators_(separators) {}

bool CTRVTokenizer::NextToken(XStringA& token) {
  first_ = false;
  const char* t = text_.c_str();
  int n = text_.GetLength();
  // strchr also matches the terminator, so '\0' is excluded here; "a,,b" on "," gives "a", then
  // "b", then false.
  auto isSep = [this](char c) { return c != '\0' && std::strchr(separators_.c_str(), c) != nullptr; };
  while (position_ < n && isSep(t[position_])) ++position_;
  if (position_ >= n) return false;
  int begin = position_;
  while (position_ < n && !isSep(t[position_])) ++position_;
  token_ = XStringA(t + begin, position_ - begin);
  token = token_;
  return true;
}
