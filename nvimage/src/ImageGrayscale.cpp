/*
 * Converts the held picture to an 8-bit gray palette picture. Palette pictures are remapped in
 * place through a 256-entry table holding each palette entry's gray. A 24-bit picture is copied
 * into a new 8-bit picture, which takes over the alpha plane. The held picture is replaced only
 * when that allocation succeeds.
 */
#include <cstdint>
#include <memory>
#include <new>

#include "nvimage/TRVImage.h"

void CTRVImage::Grayscale() {
  if (!IsValid()) return;
  CxImage& img = *m_picture;
  if (img.GetBpp() == 8 && img.IsGrayScale()) return;
  if (img.GetBpp() != 24) {
    std::uint8_t gray[256] = {};
    for (int i = 0; i < img.GetPaletteSize(); ++i) {
      const RgbQuad& c = img.GetPalette()[i];
      gray[i] = static_cast<std::uint8_t>(GrayOf(c.red, c.green, c.blue));
    }
    for (int y = 0; y < img.GetHeight(); ++y) {
      std::uint8_t* row = img.Row(y);
      for (int x = 0; x < img.GetWidth(); ++x) row[x] = gray[row[x]];
    }
    img.SetPaletteDepth(8);
    img.SetGrayPalette();
    return;
  }
  auto dst = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!dst || !dst->Create(img.GetWidth(), img.GetHeight(), 8)) return;
  dst->SetGrayPalette();
  for (int y = 0; y < img.GetHeight(); ++y) {
    const std::uint8_t* s = img.Row(y);
    std::uint8_t* d = dst->Row(y);
    for (int x = 0; x < img.GetWidth(); ++x)
      d[x] = static_cast<std::uint8_t>(GrayOf(s[3 * x + 2], s[3 * x + 1], s[3 * x]));
  }
  if (img.HasAlpha()) dst->GiveAlpha(img.TakeAlpha());
  m_picture = std::move(dst);
}
