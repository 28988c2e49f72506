#pragma once
#include "foundation/XString.h"

// Splits a text at any of the separator characters; runs of separators are
// one break and empty pieces are never returned.
class CTRVTokenizer {
 public:
  CTRVTokenizer(const XStringA& text, const XStringA& separators);
  virtual ~CTRVTokenizer() = default;
  // Next piece into token; false at the end.
  bool NextToken(XStringA& token);

 private:
  XStringA text_;
  XStringA separators_;
  XStringA token_;
  int position_ = 0;
  bool first_ = true;
};
