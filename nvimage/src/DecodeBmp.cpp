#include <cstring>

#include "ImageDecoders.h"

// Windows and OS/2 bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed, bit fields or run-length coded (RLE8, RLE4). Bit fields with
// an alpha mask give the picture an alpha plane, so that its transparent
// parts print white as those of other formats do.
namespace {

constexpr const char* kOp = "DecodeBmp";
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

std::uint32_t U16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Position of the lowest set bit and the width of a colour mask.
void MaskShape(std::uint32_t mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  if (mask == 0) return;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1u) {
    mask >>= 1;
    ++bits;
  }
}

std::uint8_t MaskValue(std::uint32_t v, std::uint32_t mask, int shift, int bits) {
  if (bits == 0) return 0;
  const std::uint32_t x = (v & mask) >> shift;
  const std::uint32_t max = (bits >= 32) ? 0xffffffffu : ((1u << bits) - 1);
  return static_cast<std::uint8_t>((static_cast<std::uint64_t>(x) * 255 + max / 2) / max);
}

// Walks run-length coded data, written bottom-up like the plain rows, and
// hands each pixel to put(x, y, index); pixels that the codes skip stay
// index 0. True when the data reaches its end-of-bitmap code or covers every
// row (the last row complete); false when it ends before that or a code runs
// past the data, as in a file cut short.
template <class Put>
bool WalkRle(const std::uint8_t* p, const std::uint8_t* end, bool four, int w, int h, Put put) {
  int x = 0;
  int y = 0;
  while (y < h) {
    if (p + 2 > end) return y == h - 1 && x >= w;
    const int count = p[0];
    const int code = p[1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i, ++x) put(x, y, four ? ((i & 1) ? (code & 15) : (code >> 4)) : code);
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      return true;
    } else if (code == 2) {
      if (p + 2 > end) return false;
      x += p[0];
      y += p[1];
      p += 2;
    } else {
      const int bytes = four ? (code + 1) / 2 : code;
      if (p + bytes > end) return false;
      for (int i = 0; i < code; ++i, ++x) put(x, y, four ? ((i & 1) ? (p[i / 2] & 15) : (p[i / 2] >> 4)) : p[i]);
      p += (bytes + 1) & ~1;
    }
  }
  return true;
}

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return IMAGE_REFUSED(kOp, "not a bitmap");
  const std::uint32_t pixelOffset = U32(data + 10);
  const std::uint32_t headerSize = U32(data + 14);
  if (headerSize < 12 || 14 + static_cast<std::uint64_t>(headerSize) > size) {
    return IMAGE_REFUSED(kOp, "header of %u bytes in a file of %u bytes", headerSize, size);
  }
  const std::uint8_t* h = data + 14;
  std::int64_t width = 0;
  std::int64_t height = 0;
  int bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colorsUsed = 0;
  int paletteEntryBytes = 4;
  if (headerSize == 12) {  // OS/2 core header
    width = U16(h + 4);
    height = static_cast<std::int16_t>(U16(h + 6));
    bpp = static_cast<int>(U16(h + 10));
    paletteEntryBytes = 3;
  } else {
    if (headerSize < 40) return IMAGE_REFUSED(kOp, "header of %u bytes", headerSize);
    width = static_cast<std::int32_t>(U32(h + 4));
    height = static_cast<std::int32_t>(U32(h + 8));
    bpp = static_cast<int>(U16(h + 14));
    compression = U32(h + 16);
    colorsUsed = U32(h + 32);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (!SourceSizeAllowed(width, height, maxWidth)) {
    return IMAGE_REFUSED(kOp, "picture size %d x %d", width, height);
  }

  // Colour masks for 16 and 32 bits (red, green, blue, alpha): they start at
  // byte 54, after a 40-byte header or inside a longer one, which also holds
  // the alpha mask. The defaults are 5-5-5 and 8-8-8 without alpha.
  std::uint32_t masks[4] = {0x7c00, 0x03e0, 0x001f, 0};
  if (bpp == 32) {
    masks[0] = 0xff0000;
    masks[1] = 0xff00;
    masks[2] = 0xff;
  }
  if (compression == kBitFields || compression == kAlphaBitFields) {
    if (bpp != 16 && bpp != 32) return IMAGE_REFUSED(kOp, "bit fields at %d bits per pixel", bpp);
    const std::size_t count = compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
    if (54 + 4 * count > size) return IMAGE_REFUSED(kOp, "colour masks cut short");
    for (std::size_t i = 0; i < count; ++i) masks[i] = U32(data + 54 + 4 * i);
  } else if (compression == kRle8) {
    if (bpp != 8 || topDown) return IMAGE_REFUSED(kOp, "RLE8 at %d bits per pixel", bpp);
  } else if (compression == kRle4) {
    if (bpp != 4 || topDown) return IMAGE_REFUSED(kOp, "RLE4 at %d bits per pixel", bpp);
  } else if (compression != kRgb) {
    return IMAGE_REFUSED(kOp, "compression %u is not read", compression);
  }

  const int paletteBits = (bpp == 1 || bpp == 4 || bpp == 8) ? bpp : 0;
  if (paletteBits == 0 && bpp != 16 && bpp != 24 && bpp != 32) return IMAGE_REFUSED(kOp, "%d bits per pixel", bpp);
  if (pixelOffset >= size) return IMAGE_REFUSED(kOp, "pixel data at %u, beyond the file's %u bytes", pixelOffset, size);
  const std::uint8_t* pixels = data + pixelOffset;
  const std::uint8_t* end = data + size;
  const int w = static_cast<int>(width);
  const int rows = static_cast<int>(height);
  const bool rle = compression == kRle8 || compression == kRle4;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bpp + 31) / 32) * 4;

  // The data must be whole before the picture is allocated: plain rows must
  // all be in the file, run-length data must reach its end.
  if (rle) {
    if (!WalkRle(pixels, end, compression == kRle4, w, rows, [](int, int, int) {})) {
      return IMAGE_REFUSED(kOp, "run-length data ends before the last row");
    }
  } else if (stride * rows > static_cast<std::uint64_t>(end - pixels)) {
    return IMAGE_REFUSED(kOp, "%d x %d pixels need %u bytes, the file holds %u", w, rows, stride * rows, end - pixels);
  }
  const bool alpha = !rle && masks[3] != 0;
  RowSampler sampler;
  if (!sampler.Begin(image, w, rows, paletteBits ? paletteBits : 24, alpha, maxWidth)) {
    return IMAGE_REFUSED(kOp, "no memory for %d x %d", w, rows);
  }

  if (paletteBits) {
    std::uint64_t entries = colorsUsed ? colorsUsed : (1u << paletteBits);
    if (entries > (1u << paletteBits)) entries = 1u << paletteBits;
    std::uint64_t at = 14 + static_cast<std::uint64_t>(headerSize);
    for (std::uint64_t i = 0; i < entries && at + paletteEntryBytes <= size; ++i, at += paletteEntryBytes) {
      image.SetPaletteEntry(static_cast<int>(i), data[at + 2], data[at + 1], data[at]);
    }
  }

  if (rle) {
    // The codes only move forward, bottom row first: each row is kept (or
    // sampled) once the codes leave it; rows they skip stay index 0.
    int done = 0;
    std::uint8_t* row = sampler.Row(rows - 1);
    std::memset(row, 0, static_cast<std::size_t>(w));
    auto leaveRowsBelow = [&](int y) {
      while (done < y && done < rows) {
        sampler.Commit(rows - 1 - done);
        if (++done < rows) {
          row = sampler.Row(rows - 1 - done);
          std::memset(row, 0, static_cast<std::size_t>(w));
        }
      }
    };
    WalkRle(pixels, end, compression == kRle4, w, rows, [&](int x, int y, int index) {
      if (y >= rows) return;
      leaveRowsBelow(y);
      if (x < w) row[x] = static_cast<std::uint8_t>(index);
    });
    leaveRowsBelow(rows);
    return true;
  }

  int shift[4];
  int bits[4];
  for (int i = 0; i < 4; ++i) MaskShape(masks[i], shift[i], bits[i]);
  bool anyAlpha = false;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* src = pixels + stride * row;
    const int y = topDown ? row : rows - 1 - row;
    std::uint8_t* dst = sampler.Row(y);
    switch (bpp) {
      case 1:
        for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case 4:
        for (int x = 0; x < w; ++x) dst[x] = (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4);
        break;
      case 8:
        std::memcpy(dst, src, static_cast<std::size_t>(w));
        break;
      case 24:
        std::memcpy(dst, src, static_cast<std::size_t>(w) * 3);
        break;
      default:
        for (int x = 0; x < w; ++x) {
          const std::uint32_t v = bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
          dst[3 * x + 2] = MaskValue(v, masks[0], shift[0], bits[0]);
          dst[3 * x + 1] = MaskValue(v, masks[1], shift[1], bits[1]);
          dst[3 * x + 0] = MaskValue(v, masks[2], shift[2], bits[2]);
        }
        if (alpha) {
          std::uint8_t* a = sampler.AlphaRow(y);
          for (int x = 0; x < w; ++x) {
            a[x] = MaskValue(bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x), masks[3], shift[3], bits[3]);
            anyAlpha = anyAlpha || a[x] != 0;
          }
        }
        break;
    }
    sampler.Commit(y);
  }
  // Writers that give an alpha mask but leave every alpha value 0 mean an
  // opaque picture; read as transparent it would print nothing at all.
  if (alpha && !anyAlpha) image.AlphaDelete();
  // Palette indexes beyond the palette stay as read; they show entry 0's black.
  return true;
}
