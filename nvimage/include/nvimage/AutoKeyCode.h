#pragma once
#include <vector>

#include "foundation/XString.h"

// Chooses key codes for a download with automatic addressing: 10, 11 ... 19,
// 20 ... in order, passing over every code the printer already holds. The
// count carries over from one picture to the next, so one download gives
// each picture its own code. Plain data; one download at a time.
class CAutoKeyCode {
 public:
  // The next two-character code that is not one of stored; empty when the
  // scheme has none left.
  XStringA Next(const std::vector<XStringA>& stored);

 private:
  // The first character starts one below "1" and rises by one each time the
  // count has gone round ten digits; the second character is the count.
  unsigned char m_first = '0';
  int m_counter = 0;
};
