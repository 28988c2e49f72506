#include <tiffio.h>

#include <cstring>
#include <memory>
#include <new>

#include "ImageDecoders.h"

// TIFF through libtiff's RGBA reader (any photometric and compression the
// library knows), first directory only; extra alpha samples become the
// alpha plane.
namespace {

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
int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

}  // namespace

bool DecodeTiff(const std::uint8_t* data, std::size_t size, CxImage& image) {
  MemoryFile file{data, static_cast<toff_t>(size), 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 512 * 1024 * 1024);
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t extraCount = 0;
  std::uint16_t* extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  const bool alpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0;
  bool ok = false;
  char message[1024];
  if (ImageSizeAllowed(width, height) && TIFFRGBAImageOK(tif, message)) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[n]);
    if (raster && TIFFReadRGBAImageOriented(tif, width, height, raster.get(), ORIENTATION_TOPLEFT, 0) &&
        image.Create(static_cast<int>(width), static_cast<int>(height), 24) && (!alpha || image.AlphaCreate())) {
      for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* src = raster.get() + static_cast<std::size_t>(y) * width;
        std::uint8_t* dst = image.Row(static_cast<int>(y));
        for (std::uint32_t x = 0; x < width; ++x) {
          dst[3 * x] = static_cast<std::uint8_t>(TIFFGetB(src[x]));
          dst[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(src[x]));
          dst[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(src[x]));
        }
        if (alpha) {
          std::uint8_t* a = image.AlphaRow(static_cast<int>(y));
          for (std::uint32_t x = 0; x < width; ++x) a[x] = static_cast<std::uint8_t>(TIFFGetA(src[x]));
        }
      }
      ok = true;
    }
  }
  TIFFClose(tif);
  if (!ok) image.Destroy();
  return ok;
}
