// Picture files read as every download and preview reads them: scaled to a
// width while they are decoded. Any bytes must decode cleanly or fail; what
// decodes is the picture a whole read and Resize give, and goes through
// conversion and encoding.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "nvimage/PosImageFacade.h"

namespace {

// The printers' paper widths, and narrow ones that scale the small seeds.
constexpr int kWidths[] = {1, 3, 40, 384, 576, 832};

bool SamePicture(const CTRVImage& a, const CTRVImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  if (a.GetPicture()->HasAlpha() != b.GetPicture()->HasAlpha() || a.HasDarkPixel() != b.HasDarkPixel()) return false;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      const RgbQuad p = a.GetPicture()->GetPixelColor(x, y);
      const RgbQuad q = b.GetPicture()->GetPixelColor(x, y);
      if (p.red != q.red || p.green != q.green || p.blue != q.blue || p.reserved != q.reserved) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int width = kWidths[size % std::size(kWidths)];
  CPosImageFacade scaled;
  const bool read = scaled.LoadScaledFromMemory(data, size, width);
  if (read && scaled.GetWidth() > width) __builtin_trap();
  // A picture small enough to be read whole must read the same both ways
  // (the scaled read never widens a picture).
  CTRVImage whole;
  if (whole.LoadFromMemory(data, size) && static_cast<long long>(whole.GetWidth()) * whole.GetHeight() <= 1000000) {
    if (whole.GetWidth() > width) whole.Resize(width);
    if (!read || !SamePicture(scaled, whole)) __builtin_trap();
  }
  // Large pictures only show that reading works; converting them would slow
  // the search without reaching new code (the NV service refuses pictures
  // far smaller for the printer's NV area).
  if (!read || static_cast<long long>(scaled.GetWidth()) * scaled.GetHeight() > 1000000) return 0;
  const int method = static_cast<int>(size % 10) - 1;  // -1 (none) .. 8
  scaled.SetBrightness(static_cast<int>(size % 7) * 20);
  scaled.CreateNVImage("FZ", scaled.GetWidth(), method);
  return 0;
}
