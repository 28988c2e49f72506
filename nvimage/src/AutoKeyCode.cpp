#include "nvimage/AutoKeyCode.h"

#include <algorithm>

namespace {

// Every code the scheme can make: 256 first characters by ten digits.
constexpr int kCodesInScheme = 256 * 10;

}  // namespace

XStringA CAutoKeyCode::Next(const std::vector<XStringA>& stored) {
  for (int tries = 0; tries < kCodesInScheme; ++tries) {
    if (m_counter % 10 == 0) {
      ++m_first;
      m_counter = 0;
    }
    const char bytes[2] = {static_cast<char>(m_first), static_cast<char>('0' + m_counter)};
    XStringA code(bytes, 2);
    ++m_counter;
    if (std::find(stored.begin(), stored.end(), code) == stored.end()) return code;
  }
  // Every code of the scheme is taken: none is handed out, so that no stored
  // picture is replaced.
  return XStringA();
}
