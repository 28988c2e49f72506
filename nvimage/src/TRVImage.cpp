/*
 * Loads a picture from a file or from memory into an owned CxImage and prepares it for printing:
 * it composites alpha onto white, dithers down to 1-bit black and white, and reports whether any
 * pixel is dark. Every loader first drops the current picture, so a failed load leaves no picture
 * and IsValid is false. On success the loader records the width, the height and the picture's
 * DroppedMinGray value, and resets brightness to 0. File loaders read the whole file, up to
 * kMaxFileBytes, and pass the bytes to DecodeInto, where decoding and the state update happen.
 */
#include "nvimage/TRVImage.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "Dithering.h"
#include "ImageDecoders.h"
#include "foundation/TraceLog.h"
#include "platform/Files.h"

// One pattern list for the decoders of DecodeImage: BMP, JPEG, GIF, PNG,
// TIFF, JPEG 2000 (file and code stream), PNM and MNG.
const char* const CTRVImage::kFilePatterns =
    "*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.gif;*.png;*.tif;*.tiff;*.jp2;*.j2k;*.j2c;*.jpc;*.pbm;*.pgm;*.ppm;*.pnm;*.mng";

CTRVImage::~CTRVImage() = default;

namespace {

// Reads a whole file into memory; false when it cannot be opened, is larger
// than the limit or cannot be read in full.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  // The size comes from seeking to the end and asking the position; a size over the limit fails
  // before anything is allocated, so resize never reserves more than kMaxFileBytes.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size >= 0 && size <= CTRVImage::kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
      out.resize(static_cast<std::size_t>(size));
      // An empty file counts as read, with an empty vector and no fread call; DecodeInto then
      // rejects size 0.
      ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

bool CTRVImage::Load(const char* path, bool complete) {
  m_picture.reset();
  if (!path || !*path) return false;
  std::string full = path;
  // Without complete, a name is taken relative to the program's folder rather than the current
  // directory.
  if (!complete) full = platform::ProgramFolder() + platform::kPathSeparator + full;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(full, bytes)) {
    TRV_ERROR(kTraceGeneral, "CTRVImage::Load", "cannot read %s", full);
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size());
}

bool CTRVImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  return DecodeInto(data, size, 0);
}

bool CTRVImage::DecodeInto(const std::uint8_t* data, std::size_t size, int maxWidth) {
  m_picture.reset();
  if (!data || size == 0) return false;
  // With nothrow new, an allocation failure becomes a false return instead of an exception.
  auto picture = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!picture || !DecodeImage(data, size, *picture, maxWidth)) return false;
  m_sourceMinGray = picture->DroppedMinGray();
  m_brightness = 0;
  m_width = picture->GetWidth();
  m_height = picture->GetHeight();
  // The picture is stored only after decoding succeeded; because m_picture was reset first, every
  // early return leaves the object empty.
  m_picture = std::move(picture);
  return true;
}

bool CTRVImage::LoadScaled(const char* path, int maxWidth) {
  m_picture.reset();
  if (!path || !*path) return false;
  std::vector<std::uint8_t> bytes;
  // Unlike Load, the path is used exactly as given and is never joined to the program folder.
  if (!ReadWholeFile(path, bytes)) {
    TRV_ERROR(kTraceGeneral, "CTRVImage::LoadScaled", "cannot read %s", std::string(path));
    return false;
  }
  return LoadScaledFromMemory(bytes.data(), bytes.size(), maxWidth);
}

bool CTRVImage::LoadScaledFromMemory(const std::uint8_t* data, std::size_t size, int maxWidth) {
  return DecodeInto(data, size, maxWidth);
}

bool CTRVImage::LoadPicture(const CxImage& picture) {
  m_picture.reset();
  auto copy = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!copy || !copy->CopyFrom(picture)) return false;
  m_sourceMinGray = copy->DroppedMinGray();
  m_brightness = 0;
  m_width = copy->GetWidth();
  m_height = copy->GetHeight();
  m_picture = std::move(copy);
  return true;
}

void CTRVImage::FlattenAlpha() {
  if (!IsValid() || !m_picture->HasAlpha()) return;
  const CxImage& src = *m_picture;
  auto dst = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!dst || !dst->Create(src.GetWidth(), src.GetHeight(), 24)) return;
  // Composites a channel over white with rounding: c*a/255 plus 255*(255-a)/255. With a=255 the
  // result is c, with a=0 it is 255; for c=0 and a=128, (0+32385+127)/255 gives 127.
  auto over = [](int c, int a) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
  for (int y = 0; y < src.GetHeight(); ++y) {
    std::uint8_t* d = dst->Row(y);
    for (int x = 0; x < src.GetWidth(); ++x) {
      const RgbQuad c = src.GetPixelColor(x, y);
      d[3 * x] = over(c.blue, c.reserved);
      d[3 * x + 1] = over(c.green, c.reserved);
      d[3 * x + 2] = over(c.red, c.reserved);
    }
  }
  // The new picture has no alpha plane and the same size, so m_width and m_height stay correct.
  m_picture = std::move(dst);
}

bool CTRVImage::HasDarkPixel() const {
  if (!IsValid()) return false;
  // Brightness adds to every channel, and so at most as much to the gray.
  if (m_sourceMinGray < 256 && m_sourceMinGray + m_brightness <= kDarkLevel) return true;
  // When the recorded value cannot prove darkness, a full scan decides; MinGray stops early once
  // it finds a gray of 0.
  return m_picture->MinGray() <= kDarkLevel;
}

void CTRVImage::Dither(int method) {
  // A 1-bit picture is already black and white, so it is left as is.
  if (!IsValid() || m_picture->GetBpp() == 1) return;
  Grayscale();
  CxImage& img = *m_picture;
  if (img.GetBpp() != 8) return;  // the gray picture could not be made
  if (method == DitherOrdered || method == DitherBayer) {
    DitherOrderedMatrix(img, method);
  } else {
    DiffuseError(img, method);
  }
  // After dithering, pixel values index a two-entry palette, 0 black and 1 white;
  // SetPaletteDepth(1) clears entries 2 to 255.
  img.SetPaletteDepth(1);
  img.SetBlackWhitePalette();
}

bool CTRVImage::Convert(int targetWidth, int method) {
  if (!IsValid()) return false;
  Resize(targetWidth);
  // A negative method skips dithering, and methods above 7 are clamped to 7.
  if (method >= 0) Dither(std::min(method, 7));
  if (!m_picture->IsGrayScale()) Grayscale();
  return true;
}
