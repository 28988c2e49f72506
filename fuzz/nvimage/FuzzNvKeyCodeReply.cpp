// The printer's key-code list reply: any bytes give a list or a refusal.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nvimage/CommonNv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The connection stores at most the 84-byte reply area.
  std::uint8_t area[CCommonNv::kKeyCodeReplyBytes] = {};
  const int n = size < sizeof area ? static_cast<int>(size) : static_cast<int>(sizeof area);
  for (int i = 0; i < n; ++i) area[i] = data[i];
  std::vector<XStringA> keys;
  if (CCommonNv::ParseKeyCodeReply(area, n, keys)) {
    if (keys.size() > 40) __builtin_trap();
    for (const XStringA& k : keys) {
      if (k.GetLength() > 2) __builtin_trap();
    }
  }
  return 0;
}
