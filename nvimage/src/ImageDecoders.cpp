#include "ImageDecoders.h"

#include <cstring>

namespace {
bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}
}  // namespace

bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= CxImage::kMaxSide && height <= CxImage::kMaxSide &&
         width * height <= CxImage::kMaxPixels;
}

ImageFormat SniffImageFormat(const std::uint8_t* data, std::size_t size) {
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
  if (StartsWith(data, size, "\x8aMNG\r\n\x1a\n", 8)) return ImageFormat::Mng;
  if (StartsWith(data, size, "\xff\xd8\xff", 3)) return ImageFormat::Jpeg;
  if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return ImageFormat::Gif;
  if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4)) return ImageFormat::Tiff;
  if (StartsWith(data, size, "\0\0\0\x0cjP  \r\n\x87\n", 12)) return ImageFormat::Jp2;
  if (StartsWith(data, size, "\xff\x4f\xff\x51", 4)) return ImageFormat::J2k;
  if (StartsWith(data, size, "BM", 2) && size >= 26) return ImageFormat::Bmp;
  if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
      (data[2] == ' ' || data[2] == '\n' || data[2] == '\r' || data[2] == '\t' || data[2] == '#')) {
    return ImageFormat::Pnm;
  }
  return ImageFormat::Unknown;
}

bool DecodeImage(const std::uint8_t* data, std::size_t size, CxImage& image) {
  image.Destroy();
  bool ok = false;
  switch (SniffImageFormat(data, size)) {
    case ImageFormat::Bmp:
      ok = DecodeBmp(data, size, image);
      break;
    case ImageFormat::Png:
      ok = DecodePng(data, size, image);
      break;
    case ImageFormat::Jpeg:
      ok = DecodeJpeg(data, size, image);
      break;
    case ImageFormat::Gif:
      ok = DecodeGif(data, size, image);
      break;
    case ImageFormat::Tiff:
      ok = DecodeTiff(data, size, image);
      break;
    case ImageFormat::Jp2:
      ok = DecodeJpeg2000(data, size, false, image);
      break;
    case ImageFormat::J2k:
      ok = DecodeJpeg2000(data, size, true, image);
      break;
    case ImageFormat::Pnm:
      ok = DecodePnm(data, size, image);
      break;
    case ImageFormat::Mng:
      ok = DecodeMng(data, size, image);
      break;
    case ImageFormat::Unknown:
      IMAGE_REFUSED("DecodeImage", "not a picture format that can be read (%d bytes)", static_cast<std::int64_t>(size));
      break;
  }
  if (!ok) image.Destroy();
  return ok;
}
