/*
 * Holds an in-memory bitmap of 1, 4, 8 or 24 bits per pixel with an optional 8-bit alpha plane,
 * and a 256-entry palette of which paletteSize_ entries are in use. Create is where pixel memory
 * is allocated and Destroy where it is released; the other methods check IsValid or the pixel
 * bounds first. GetPixelColor resolves a pixel through the palette or its three bytes and adds
 * alpha, and MinGray builds on it.
 */
#include "nvimage/xImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

bool CxImage::Create(int width, int height, int bpp) {
  Destroy();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  // Both sides are bounded before they are multiplied, and the product is taken in 64 bits, so the
  // byte count cannot overflow.
  if (static_cast<std::int64_t>(width) * height > kMaxPixels) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return false;
  // Palette depths use one unpacked byte per pixel: 100x10 takes 1000 bytes at 1, 4 or 8 bpp, and
  // 3000 at 24 bpp.
  const std::int64_t size = static_cast<std::int64_t>(width) * height * (bpp == 24 ? 3 : 1);
  pixels_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
  if (!pixels_) return false;
  std::memset(pixels_.get(), 0, static_cast<std::size_t>(size));
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  // A 24-bit picture has no palette; the other depths get 2, 16 or 256 entries.
  paletteSize_ = bpp == 24 ? 0 : (1 << bpp);
  for (RgbQuad& entry : palette_) entry = RgbQuad{};
  return true;
}

void CxImage::Destroy() {
  pixels_.reset();
  alpha_.reset();
  width_ = height_ = bpp_ = paletteSize_ = 0;
  // 256 lies above every gray from 0 to 255, so it never passes for a real gray.
  droppedMinGray_ = 256;
}

void CxImage::SetPaletteEntry(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (i < 0 || i >= paletteSize_) return;
  palette_[i].red = r;
  palette_[i].green = g;
  palette_[i].blue = b;
}

void CxImage::SetGrayPalette() {
  for (int i = 0; i < paletteSize_; ++i) {
    // Spreads the entries evenly from 0 to 255: with 16 entries, i*255/15 gives 0, 17, 34 and so
    // on up to 255.
    const auto v = static_cast<std::uint8_t>(i * 255 / std::max(1, paletteSize_ - 1));
    SetPaletteEntry(i, v, v, v);
  }
}

void CxImage::SetBlackWhitePalette() {
  SetPaletteEntry(0, 0, 0, 0);
  SetPaletteEntry(1, 255, 255, 255);
}

bool CxImage::AlphaCreate() {
  if (!IsValid()) return false;
  const auto n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  alpha_.reset(new (std::nothrow) std::uint8_t[n]);
  if (!alpha_) return false;
  // 255 is fully opaque, so a new plane changes no color until it is written.
  std::memset(alpha_.get(), 255, n);
  return true;
}

RgbQuad CxImage::GetPixelColor(int x, int y) const {
  RgbQuad c;
  // An invalid image or an out-of-range position gives a default-constructed RgbQuad.
  if (!IsValid() || x < 0 || y < 0 || x >= width_ || y >= height_) return c;
  if (bpp_ == 24) {
    const std::uint8_t* p = Row(y) + x * 3;
    c.blue = p[0];
    c.green = p[1];
    c.red = p[2];
  } else {
    c = palette_[Row(y)[x]];
  }
  // Without an alpha plane, every pixel reports 255.
  c.reserved = alpha_ ? AlphaRow(y)[x] : 255;
  return c;
}

int CxImage::MinGray() const {
  int darkest = 256;
  // Scanning stops after the row where 0 is found, since nothing can be darker.
  for (int y = 0; y < height_ && darkest > 0; ++y) {
    for (int x = 0; x < width_; ++x) {
      const RgbQuad c = GetPixelColor(x, y);
      darkest = std::min(darkest, GrayOverWhite(c.red, c.green, c.blue, c.reserved));
    }
  }
  return darkest;
}

int CxImage::GetColorType() const {
  if (alpha_) return ColorTypeAlpha;
  return bpp_ <= 8 ? ColorTypePalette : ColorTypeColor;
}

bool CxImage::IsGrayScale() const {
  if (!IsValid() || paletteSize_ == 0) return false;
  for (int i = 0; i < paletteSize_; ++i) {
    // Only an identity ramp passes, where entry i is (i,i,i); a two-entry palette of 0 and 255
    // fails because entry 1 is 255.
    if (palette_[i].red != i || palette_[i].green != i || palette_[i].blue != i) return false;
  }
  return true;
}

void CxImage::FlipVertical() {
  if (!IsValid()) return;
  const auto rowBytes = static_cast<std::size_t>(RowBytes());
  std::vector<std::uint8_t> tmp(rowBytes);
  // Rows are swapped pairwise from the outside in; the middle row of an odd height stays in place.
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
    std::memcpy(tmp.data(), Row(top), rowBytes);
    std::memcpy(Row(top), Row(bottom), rowBytes);
    std::memcpy(Row(bottom), tmp.data(), rowBytes);
    if (alpha_) std::swap_ranges(AlphaRow(top), AlphaRow(top) + width_, AlphaRow(bottom));
  }
}

bool CxImage::SetPaletteDepth(int bpp) {
  if (!IsValid() || bpp_ == 24 || (bpp != 1 && bpp != 4 && bpp != 8)) return false;
  const int size = 1 << bpp;
  // Entries that a larger depth brings into use start cleared, and so do all entries beyond the
  // new size; pixel values are not remapped.
  for (int i = paletteSize_; i < size; ++i) palette_[i] = RgbQuad{};
  for (int i = size; i < 256; ++i) palette_[i] = RgbQuad{};
  bpp_ = bpp;
  paletteSize_ = size;
  return true;
}

bool CxImage::CopyFrom(const CxImage& other) {
  if (this == &other) return true;
  if (!other.IsValid()) {
    Destroy();
    return false;
  }
  // Create also clears the palette and drops any alpha plane before the copy.
  if (!Create(other.width_, other.height_, other.bpp_)) return false;
  std::memcpy(pixels_.get(), other.pixels_.get(), static_cast<std::size_t>(RowBytes() * height_));
  for (int i = 0; i < 256; ++i) palette_[i] = other.palette_[i];
  droppedMinGray_ = other.droppedMinGray_;
  if (other.alpha_) {
    if (!AlphaCreate()) {
      // If the alpha plane cannot be made, the whole copy is dropped, so no half-copied image
      // remains.
      Destroy();
      return false;
    }
    std::memcpy(alpha_.get(), other.alpha_.get(), static_cast<std::size_t>(width_) * height_);
  }
  return true;
}
