/*
 * Shifts brightness by adding offset to every colour level through a clamped table: on palette
 * entries for paletted pictures, and on every row byte for 24-bit ones.
 */
#include <cstdint>

#include "nvimage/TRVImage.h"

namespace {

std::uint8_t Clamp255(int v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void CTRVImage::SetBrightness(int offset) {
  if (!IsValid()) return;
  m_brightness += offset;
  CxImage& img = *m_picture;
  std::uint8_t lut[256];
  // With offset 40, 230 becomes 255 and 10 becomes 50.
  for (int v = 0; v < 256; ++v) lut[v] = Clamp255(v + offset);
  if (img.GetBpp() != 24) {
    RgbQuad* pal = img.GetPalette();
    for (int i = 0; i < img.GetPaletteSize(); ++i) {
      pal[i].red = lut[pal[i].red];
      pal[i].green = lut[pal[i].green];
      pal[i].blue = lut[pal[i].blue];
    }
    return;
  }
  for (int y = 0; y < img.GetHeight(); ++y) {
    std::uint8_t* row = img.Row(y);
    const std::int64_t n = img.RowBytes();
    for (std::int64_t i = 0; i < n; ++i) row[i] = lut[row[i]];
  }
}
