#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ImageDecoders.h"

// TIFF through libtiff's RGBA reader (any photometric and compression the
// library knows), first directory only; extra alpha samples become the
// alpha plane. Any error that libtiff reports refuses the file: it reports
// data cut short or corrupt as errors and would otherwise go on.
namespace {

constexpr const char* kOp = "DecodeTiff";

// The first error libtiff reported.
struct Errors {
  bool any = false;
  char text[256] = {};
};

struct MemoryFile {
  const std::uint8_t* data;
  toff_t size;
  toff_t pos;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n <= 0 || f->pos >= f->size) return 0;
  toff_t take = static_cast<toff_t>(n);
  if (take > f->size - f->pos) take = f->size - f->pos;
  std::memcpy(buf, f->data + f->pos, static_cast<std::size_t>(take));
  f->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_CUR ? f->pos : (whence == SEEK_END ? f->size : 0);
  f->pos = base + off;
  return f->pos;
}
int CloseProc(thandle_t) {
  return 0;
}
toff_t SizeProc(thandle_t h) {
  return static_cast<MemoryFile*>(h)->size;
}
// The file is already in memory: libtiff reads it in place (read only), and
// an uncompressed tile is then taken at its stored size (read through
// ReadProc, libtiff's rounded buffer size fails its own tile size check).
int MapProc(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(h);
  *base = const_cast<std::uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}
int NoteError(TIFF*, void* user, const char* module, const char* fmt, va_list args) {
  auto* errors = static_cast<Errors*>(user);
  if (!errors->any) {
    errors->any = true;
    const int n = std::snprintf(errors->text, sizeof errors->text, "%s: ", module ? module : "libtiff");
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof errors->text) {
      std::vsnprintf(errors->text + n, sizeof errors->text - static_cast<std::size_t>(n), fmt, args);
    }
  }
  return 1;
}

// Most bytes of pixel data one byte of stored data can give, by compression:
// a run of PackBits gives 128 bytes for 2, a deflate match 258 bytes for 2
// bits, an LZW code at most about 1360 bytes over a table's life, JPEG needs
// a bit for every 8 x 8 block. 0 where the scheme has no useful limit.
std::uint64_t MostExpansion(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_LZW:
      return 1400;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
      return 1100;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return 1024;
    default:
      return 0;
  }
}

// Strip or tile data must lie inside the file and, as far as its compression
// tells, be able to hold the pixels that the header claims. Checked before
// the picture is allocated.
bool DataCanHold(TIFF* tif, std::uint64_t fileSize, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint64_t stored = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tif, i);
    if (offset > fileSize || bytes > fileSize - offset) {
      return IMAGE_REFUSED(kOp, "strip %u (%u bytes at %u) lies beyond the end of the file (%u bytes)", i, bytes,
                           offset, fileSize);
    }
    stored += bytes;
  }
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(width) * height * samples * bits / 8;
  const std::uint64_t expansion = MostExpansion(compression);
  if (expansion != 0 && stored * expansion < pixelBytes) {
    return IMAGE_REFUSED(kOp, "header claims %u x %u pixels, %u bytes of data (compression %u) cannot hold them", width,
                         height, stored, compression);
  }
  return true;
}

// Reads the opened file's first picture into image, a band of rows at a
// time (a strip's or a tile row's height, so that no strip is decoded
// twice), keeping (or sampling) each row as it comes.
bool ReadPicture(TIFF* tif, std::uint64_t fileSize, const Errors& errors, CxImage& image, int maxWidth) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t extraCount = 0;
  std::uint16_t* extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  const bool alpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0;
  char message[1024] = {};
  if (errors.any) return IMAGE_REFUSED(kOp, "%s", errors.text);
  if (!SourceSizeAllowed(width, height, maxWidth)) return IMAGE_REFUSED(kOp, "picture size %u x %u", width, height);
  if (!TIFFRGBAImageOK(tif, message)) return IMAGE_REFUSED(kOp, "not readable: %s", message);
  if (!DataCanHold(tif, fileSize, width, height)) return false;
  std::uint32_t band = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  }
  band = std::clamp<std::uint32_t>(band, 1, std::min<std::uint32_t>(height, 256));
  std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(width) * band]);
  if (!raster) return IMAGE_REFUSED(kOp, "no memory for %u x %u", width, band);
  TIFFRGBAImage reader{};
  if (!TIFFRGBAImageBegin(&reader, tif, 1, message)) return IMAGE_REFUSED(kOp, "not readable: %s", message);
  reader.req_orientation = ORIENTATION_TOPLEFT;
  // A picture stored bottom-up comes back with each band turned upside down
  // on its own: row i of the band at top is the file's row top + count-1-i.
  const bool upsideDown = reader.orientation == ORIENTATION_BOTLEFT || reader.orientation == ORIENTATION_BOTRIGHT ||
                          reader.orientation == ORIENTATION_LEFTBOT || reader.orientation == ORIENTATION_RIGHTBOT;
  RowSampler sampler;
  if (!sampler.Begin(image, static_cast<int>(width), static_cast<int>(height), 24, alpha, maxWidth)) {
    TIFFRGBAImageEnd(&reader);
    return IMAGE_REFUSED(kOp, "no memory for %u x %u", width, height);
  }
  for (std::uint32_t top = 0; top < height; top += band) {
    const std::uint32_t count = std::min(band, height - top);
    reader.row_offset = static_cast<int>(top);
    reader.col_offset = 0;
    // Reading stops at the first error (a strip cut short or corrupt).
    if (!TIFFRGBAImageGet(&reader, raster.get(), width, count) || errors.any) {
      TIFFRGBAImageEnd(&reader);
      return IMAGE_REFUSED(kOp, "data cut short or corrupt: %s", errors.text);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const int y = static_cast<int>(upsideDown ? height - top - count + i : top + i);
      const std::uint32_t* src = raster.get() + static_cast<std::size_t>(i) * width;
      std::uint8_t* dst = sampler.Row(y);
      for (std::uint32_t x = 0; x < width; ++x) {
        dst[3 * x] = static_cast<std::uint8_t>(TIFFGetB(src[x]));
        dst[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(src[x]));
        dst[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(src[x]));
      }
      if (std::uint8_t* a = sampler.AlphaRow(y)) {
        for (std::uint32_t x = 0; x < width; ++x) a[x] = static_cast<std::uint8_t>(TIFFGetA(src[x]));
      }
      sampler.Commit(y);
    }
  }
  TIFFRGBAImageEnd(&reader);
  return true;
}

}  // namespace

bool DecodeTiff(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  MemoryFile file{data, static_cast<toff_t>(size), 0};
  Errors errors;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return IMAGE_REFUSED(kOp, "no memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 512 * 1024 * 1024);
  TIFFOpenOptionsSetErrorHandlerExtR(options, NoteError, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return IMAGE_REFUSED(kOp, "not opened: %s", errors.text);
  const bool ok = ReadPicture(tif, size, errors, image, maxWidth);
  TIFFClose(tif);
  if (!ok) image.Destroy();
  return ok;
}
