#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ImageDecoders.h"

// PNG through libpng, which refuses data cut short and corrupt data (chunk
// and stream check sums) on its own. Palette pictures stay palette pictures
// (their tRNS chunk becomes the alpha plane), plain gray pictures become
// 8-bit gray, and everything else is read as colour, with an alpha plane
// when the file has transparency. The PNG image inside a simple MNG is read
// the same way, but as the MNG decoder's canvas holds it (see DecodePngInMng).
namespace {

constexpr std::size_t kWhyBytes = 160;
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The stream libpng reads: a signature, then the chunks, both in memory.
struct MemoryReader {
  const std::uint8_t* head;
  std::size_t headSize;
  const std::uint8_t* chunks;
  std::size_t size;
  std::size_t pos;  // counted over head and chunks
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (n > r->headSize + r->size - r->pos) png_error(png, "truncated");
  while (n > 0) {
    const bool inHead = r->pos < r->headSize;
    const std::uint8_t* from = inHead ? r->head + r->pos : r->chunks + (r->pos - r->headSize);
    const std::size_t take = inHead ? std::min<std::size_t>(n, r->headSize - r->pos) : n;
    std::memcpy(out, from, take);
    out += take;
    r->pos += take;
    n -= take;
  }
}

void QuietWarning(png_structp, png_const_charp) {}
// The error text goes with the jump; libpng keeps it only for the call.
void ErrorToJump(png_structp png, png_const_charp message) {
  auto* why = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(why, kWhyBytes, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// Bytes of compressed image data (IDAT chunks) in the chunks, found by
// walking the chunk list without decoding anything.
std::uint64_t ImageDataBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t total = 0;
  for (std::uint64_t at = 0; at + 8 <= size;) {
    const std::uint64_t length = ReadBe32(data + at);
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) total += std::min<std::uint64_t>(length, size - at - 8);
    at += 12 + length;
  }
  return total;
}

// A deflate stream gives at most 258 bytes for every 2 bits (1032 for a
// byte), so the compressed data must be at least this long for the rows
// that the header claims, filter bytes left aside.
bool DataCanHold(std::uint64_t compressed, png_uint_32 width, png_uint_32 height, int bitsPerPixel) {
  const std::uint64_t rows = static_cast<std::uint64_t>(width) * height * bitsPerPixel / 8;
  return compressed >= rows / 1032;
}

// True when n colour and alpha pixels are all opaque; two at a time, since
// a scaled read of a large picture asks this of every row it leaves out.
bool AllOpaque(const std::uint8_t* pixels, int n) {
  static constexpr std::uint8_t kAlphaBytes[8] = {0, 0, 0, 255, 0, 0, 0, 255};
  std::uint64_t mask = 0;
  std::memcpy(&mask, kAlphaBytes, sizeof mask);
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    std::uint64_t two = 0;
    std::memcpy(&two, pixels + 4 * x, sizeof two);
    if ((two & mask) != mask) return false;
  }
  return x == n || pixels[4 * x + 3] == 255;
}

// How the picture is held: as a PNG file's own, or as the MNG canvas holds
// it (always colour; a fully transparent pixel black; an alpha plane only
// when some pixel is not opaque).
enum class Holding { Png, MngCanvas };

// How the rows come out of libpng.
struct Layout {
  bool colour = false;  // 24-bit colour (blue, green, red)
  bool alpha = false;   // with a fourth byte of alpha per pixel
  int bpp = 8;
};

// Sets libpng's transforms for how the picture is held: palette pictures
// unpacked to one index a byte, plain gray ones widened to 8 bits, all
// others (and everything on the MNG canvas) as colour.
Layout ChooseLayout(png_structp png, int colorType, int bitDepth, bool hasTrns, bool canvas) {
  Layout layout;
  if (colorType == PNG_COLOR_TYPE_PALETTE && !canvas) {
    png_set_packing(png);
    layout.bpp = bitDepth == 1 ? 1 : (bitDepth == 8 ? 8 : 4);
  } else if (colorType == PNG_COLOR_TYPE_GRAY && !hasTrns && !canvas) {
    png_set_expand_gray_1_2_4_to_8(png);
  } else {
    layout.colour = true;
    layout.alpha = (colorType & PNG_COLOR_MASK_ALPHA) || hasTrns;
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    layout.bpp = 24;
  }
  return layout;
}

// The palette of a picture held with one: the file's own, or gray.
void SetPalette(png_structp png, png_infop info, int colorType, CxImage& image) {
  if (colorType != PNG_COLOR_TYPE_PALETTE) {
    image.SetGrayPalette();
    return;
  }
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count)) {
    for (int i = 0; i < count && i < image.GetPaletteSize(); ++i) {
      image.SetPaletteEntry(i, palette[i].red, palette[i].green, palette[i].blue);
    }
  }
}

// Takes the pixels of read rows into the sampler's rows. Holds references
// and plain values only: a decoding error jumps past it.
struct RowTake {
  RowSampler& sampler;
  CxImage& image;
  Layout layout;
  bool canvas;
  png_bytep trans = nullptr;  // a palette picture's tRNS alphas
  int transCount = 0;
  bool someTransparent = false;  // on the canvas: a pixel that is not opaque was seen

  // Takes n pixels of a read row into the sampler's row for source row y.
  void operator()(const std::uint8_t* src, int n, int y) {
    // A row that scaling leaves out tells only its darkest gray, of no more
    // use once a black pixel has been seen, and on the canvas whether it is
    // transparent.
    if (sampler.Scaled() && !sampler.Kept(y) && image.DroppedMinGray() <= 0) {
      if (canvas && layout.alpha && !someTransparent) someTransparent = !AllOpaque(src, n);
      return;
    }
    std::uint8_t* dst = sampler.Row(y);
    if (layout.alpha) {
      std::uint8_t* a = sampler.AlphaRow(y);
      for (int x = 0; x < n; ++x) {
        dst[3 * x] = src[4 * x];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
        a[x] = src[4 * x + 3];
        if (!canvas) continue;
        someTransparent = someTransparent || a[x] != 255;
        if (a[x] == 0) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = 0;
      }
    } else {
      std::memcpy(dst, src, static_cast<std::size_t>(n) * (layout.colour ? 3 : 1));
      if (trans != nullptr) {
        std::uint8_t* a = sampler.AlphaRow(y);
        for (int x = 0; x < n; ++x) a[x] = src[x] < transCount ? trans[src[x]] : 255;
      }
    }
  }
};

// Reads every row and hands it to take(src, n, y), committing it to the
// sampler: whole when libpng puts an interlaced picture together (passes >
// 1), pass by pass for a scaled interlaced one, else row by row. rows and
// pixels are the caller's, made before its setjmp; a decoding error jumps
// out of here (nothing here needs destroying).
void ReadRows(png_structp png, png_infop info, int passes, RowSampler& sampler, std::unique_ptr<png_bytep[]>& rows,
              std::unique_ptr<std::uint8_t[]>& pixels, RowTake& take) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  if (passes > 1) {
    // Read whole (within the limits of a held picture).
    pixels.reset(new (std::nothrow) std::uint8_t[rowBytes * height]);
    rows.reset(new (std::nothrow) png_bytep[height]);
    if (!pixels || !rows) png_error(png, "no memory");
    for (int y = 0; y < h; ++y) rows[y] = pixels.get() + static_cast<std::size_t>(y) * rowBytes;
    png_read_image(png, rows.get());
    for (int y = 0; y < h; ++y) {
      take(rows[y], w, y);
      sampler.Commit(y);
    }
    return;
  }
  pixels.reset(new (std::nothrow) std::uint8_t[rowBytes]);
  if (!pixels) png_error(png, "no memory");
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    for (int y = 0; y < h; ++y) {
      png_read_row(png, pixels.get(), nullptr);
      take(pixels.get(), w, y);
      sampler.Commit(y);
    }
    return;
  }
  if (!sampler.Scaled()) png_error(png, "interlaced picture neither whole nor scaled");
  // Pass rows are the pass's columns only; libpng skips empty passes.
  for (int pass = 0; pass < 7; ++pass) {
    const int columns = static_cast<int>(PNG_PASS_COLS(width, pass));
    const int passRows = static_cast<int>(PNG_PASS_ROWS(height, pass));
    if (columns == 0 || passRows == 0) continue;
    for (int r = 0; r < passRows; ++r) {
      png_read_row(png, pixels.get(), nullptr);
      const int y = static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass));
      take(pixels.get(), columns, y);
      sampler.CommitPart(y, PNG_PASS_START_COL(pass), 1 << PNG_PASS_COL_SHIFT(pass), columns);
    }
  }
}

bool DecodeStream(MemoryReader reader, Holding holding, const char* op, CxImage& image, int maxWidth) {
  const std::uint8_t* data = reader.chunks;
  const std::size_t size = reader.size;
  const bool canvas = holding == Holding::MngCanvas;
  char why[kWhyBytes] = {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, why, ErrorToJump, QuietWarning);
  if (!png) return IMAGE_REFUSED(op, "no memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return IMAGE_REFUSED(op, "no memory");
  }
  // Every object that must survive a decoding error is made before setjmp.
  std::unique_ptr<png_bytep[]> rows;
  std::unique_ptr<std::uint8_t[]> pixels;
  RowSampler sampler;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    image.Destroy();
    return IMAGE_REFUSED(op, "%s", why);
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_user_limits(png, CxImage::kMaxSourceSide, CxImage::kMaxSourceSide);
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (!SourceSizeAllowed(width, height, maxWidth)) png_error(png, "picture size not allowed");
  if (!DataCanHold(ImageDataBytes(data, size), width, height, bitDepth * png_get_channels(png, info))) {
    png_error(png, "header claims more pixels than the image data can hold");
  }

  png_set_strip_16(png);
  // An interlaced picture read at full size is put together by libpng; one
  // that is scaled is read pass by pass, each pass row sampled as it comes.
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  const bool scaled = maxWidth > 0 && width > static_cast<png_uint_32>(maxWidth);
  const int passes = interlaced && !scaled ? png_set_interlace_handling(png) : 1;
  const Layout layout = ChooseLayout(png, colorType, bitDepth, hasTrns, canvas);
  png_read_update_info(png, info);

  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const bool paletteAlpha = colorType == PNG_COLOR_TYPE_PALETTE && hasTrns && !canvas;
  if (!sampler.Begin(image, w, h, layout.bpp, layout.alpha || paletteAlpha, maxWidth)) png_error(png, "no memory");
  if (!layout.colour) SetPalette(png, info, colorType, image);
  RowTake take{sampler, image, layout, canvas};
  if (paletteAlpha) png_get_tRNS(png, info, &take.trans, &take.transCount, nullptr);
  ReadRows(png, info, passes, sampler, rows, pixels, take);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (canvas && layout.alpha && !take.someTransparent) image.AlphaDelete();
  return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  const std::size_t head = std::min<std::size_t>(size, sizeof kSignature);
  return DecodeStream(MemoryReader{data, head, data + head, size - head, 0}, Holding::Png, "DecodePng", image,
                      maxWidth);
}

bool DecodePngInMng(const std::uint8_t* chunks, std::size_t size, CxImage& image, int maxWidth) {
  return DecodeStream(MemoryReader{kSignature, sizeof kSignature, chunks, size, 0}, Holding::MngCanvas, "DecodeMng",
                      image, maxWidth);
}
