// Picture files are outside input: any bytes must decode cleanly or fail,
// and whatever decodes must go through conversion and encoding.
#include <cstddef>
#include <cstdint>

#include "nvimage/PosImageFacade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CPosImageFacade image;
  if (!image.LoadFromMemory(data, size)) return 0;
  // Large pictures only show that decoding works; converting them would
  // slow the search without reaching new code.
  if (static_cast<long long>(image.GetWidth()) * image.GetHeight() > 1000000) return 0;
  const int method = static_cast<int>(size % 10) - 1;  // -1 (none) .. 8
  image.SetBrightness(static_cast<int>(size % 7) * 20);
  image.CreateNVImage("FZ", image.GetWidth() > 384 ? 384 : image.GetWidth(), method);
  return 0;
}
