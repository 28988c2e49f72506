/*
 * Turns a Windows bitmap file into the printer's NV picture command. LoadBitmapFile checks the BM
 * signature and decodes the file. ConvertBitmap scales it to at most 576 dots and thresholds it
 * through a 4 x 4 brightness mask into a one-bit raster. EncodeBitmapCommand wraps that raster in
 * the counted define command, and PrepareBitmapCommand runs the three in that order and maps their
 * failures to result codes.
 */
#include "classic/ClassicBitmap.h"

#include <cstdio>

#include "nvimage/TRVImage.h"
#include "nvimage/xImage.h"

namespace classic {
namespace {

// The mask table, rows of four.
constexpr int kMaskTable[16] = {16, 8, 14, 6, 12, 4, 10, 2, 9, 1, 11, 3, 13, 5, 15, 7};

// Only the first two bytes are read; a file that does not open or is shorter than two bytes counts
// as not a bitmap.
bool StartsWithBm(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char magic[2] = {};
  const bool bm = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'B' && magic[1] == 'M';
  std::fclose(f);
  return bm;
}

}  // namespace

bool LoadBitmapFile(const char* path, CxImage& picture) {
  if (path == nullptr || !StartsWithBm(path)) return false;
  CTRVImage image;
  // A decode that fails or leaves an invalid image returns false before anything is copied into
  // picture.
  if (!image.Load(path, true) || !image.IsValid()) return false;
  return picture.CopyFrom(*image.GetPicture());
}

int BitmapEntrySize(int width, int height) {
  const int w = width < kMaxBitmapWidth ? width : kMaxBitmapWidth;
  // Bytes per row are rounded up, times the height as given. For example, 600 x 100 clamps to 576
  // dots, giving 72 x 100 = 7200.
  return (w + 7) / 8 * height;
}

std::array<bool, 16> BrightnessMaskCleared(int brightness) {
  std::array<bool, 16> cleared{};
  // Integer threshold: brightness 50 gives t = 8, which clears the seven cells holding 1..7.
  // Brightness 0 clears none, and 100 gives t = 16, which clears all but the cell holding 16.
  const int t = brightness * 16 / 100;
  for (int i = 0; i < 16; ++i) cleared[static_cast<std::size_t>(i)] = kMaskTable[i] < t;
  return cleared;
}

bool ConvertBitmap(const CxImage& picture, int brightness, BitmapRaster& raster) {
  // The raster is reset first, so a false return leaves it empty.
  raster = BitmapRaster{};
  const int sourceWidth = picture.GetWidth();
  const int sourceHeight = picture.GetHeight();
  if (!picture.IsValid() || sourceWidth <= 0 || sourceHeight <= 0) return false;
  const int width = sourceWidth < kMaxBitmapWidth ? sourceWidth : kMaxBitmapWidth;
  // The height keeps the aspect ratio, truncated: 1000 x 300 becomes 576 x 172 (300 x 576 / 1000 =
  // 172.8). A very flat picture can round to zero and is refused.
  const int height = static_cast<int>(static_cast<long long>(sourceHeight) * width / sourceWidth);
  if (height <= 0) return false;
  raster.width = width;
  raster.height = height;
  // All bits start clear; only printing pixels set bits.
  raster.rows.assign(static_cast<std::size_t>(raster.RowBytes()) * static_cast<std::size_t>(height), 0);

  const std::array<bool, 16> cleared = BrightnessMaskCleared(brightness);
  for (int y = 0; y < height; ++y) {
    // The stretch: each target pixel takes the source pixel it falls on.
    const int sy = static_cast<int>(static_cast<long long>(y) * sourceHeight / height);
    std::uint8_t* row = raster.rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.RowBytes());
    for (int x = 0; x < width; ++x) {
      // Cell (row y mod 4, column x mod 4) is read at (y mod 4) + 4 x (x mod 4).
      if (cleared[static_cast<std::size_t>((y % 4) + 4 * (x % 4))]) continue;
      const int sx = static_cast<int>(static_cast<long long>(x) * sourceWidth / width);
      const RgbQuad c = picture.GetPixelColor(sx, sy);
      // Any one channel under 226 prints, so pure red (255, 0, 0) prints while (230, 230, 230)
      // stays white.
      if (c.red < kPrintLevel || c.green < kPrintLevel || c.blue < kPrintLevel) {
        // For example, x = 10 sets bit 0x80 >> 2 = 0x20 of byte 1.
        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
  }
  return true;
}

bool EncodeBitmapCommand(const BitmapRaster& raster, const XStringA& keyCode, std::vector<std::uint8_t>& command) {
  command.clear();
  if (keyCode.GetLength() != 2 || raster.width <= 0 || raster.height <= 0) return false;
  const std::size_t parameterBytes = 11;  // 30 43 30 k1 k2 01 xL xH yL yH 31
  // The count covers the eleven parameter bytes and the raster, but not the five leading bytes. A
  // 576 x 96 raster gives 11 + 6912 = 6923 = 0x1B0B, sent as 0B 1B.
  const std::size_t count = parameterBytes + raster.rows.size();
  // A raster the two-byte count cannot describe would be cut short by the printer.
  if (count > 0xFFFF || raster.height > 0xFFFF) return false;
  const auto lo = [](std::size_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](std::size_t v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
  const auto w = static_cast<std::size_t>(raster.width);
  const auto h = static_cast<std::size_t>(raster.height);
  command = {0x1D,
             0x28,
             0x4C,
             lo(count),
             hi(count),
             0x30,
             0x43,
             0x30,
             static_cast<std::uint8_t>(keyCode[0]),
             static_cast<std::uint8_t>(keyCode[1]),
             0x01,
             lo(w),
             hi(w),
             lo(h),
             hi(h),
             0x31};
  command.insert(command.end(), raster.rows.begin(), raster.rows.end());
  return true;
}

int PrepareBitmapCommand(const char* path, int brightness, const XStringA& keyCode,
                         std::vector<std::uint8_t>& command) {
  command.clear();
  CxImage picture;
  if (!LoadBitmapFile(path, picture)) return kBitmapNotLoaded;
  BitmapRaster raster;
  if (!ConvertBitmap(picture, brightness, raster)) return kBitmapNotLoaded;
  // Any encode failure is reported as the key-code result, whether the key code was wrong or the
  // raster too large.
  return EncodeBitmapCommand(raster, keyCode, command) ? ResultDone : ResultKeyCodeTooShort;
}

}  // namespace classic
