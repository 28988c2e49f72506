#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/XString.h"
#include "link/ResultCodes.h"

class CxImage;

// The older build's NV pictures: Windows bitmaps only, stretched to at most
// 576 dots, thinned by a 4 x 4 brightness mask and encoded as a counted
// define command (GS ( L ... 30 43).
namespace classic {

inline constexpr int kMaxBitmapWidth = 576;
// A colour channel below this prints.
inline constexpr int kPrintLevel = 226;

// A one-bit raster: rows top to bottom of ceil(width / 8) bytes, most
// significant bit leftmost, a set bit prints.
struct BitmapRaster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;
  int RowBytes() const { return (width + 7) / 8; }
};

// Loads a Windows bitmap (a file that starts with "BM") with the main
// program's decoder, which refuses damaged files. False for anything else.
[[nodiscard]] bool LoadBitmapFile(const char* path, CxImage& picture);

// The list entry's size: ceil(w / 8) x h with w limited to 576.
int BitmapEntrySize(int width, int height);

// Which of the 16 mask cells (the table read row by row) brightness b
// (0..100) clears: every cell whose table value is below b x 16 / 100.
std::array<bool, 16> BrightnessMaskCleared(int brightness);

// Stretches the picture to width min(w, 576) and height h x that / w, then
// sets the dots of the pixels whose mask cell is kept and of which any of
// red, green, blue is below 226. False for an empty picture.
[[nodiscard]] bool ConvertBitmap(const CxImage& picture, int brightness, BitmapRaster& raster);

// 1D 28 4C pL pH 30 43 30 k1 k2 01 xL xH yL yH 31 and the raster; pL pH is
// the length after them. False (command empty) when the count cannot hold
// the raster or the key code is not two bytes.
[[nodiscard]] bool EncodeBitmapCommand(const BitmapRaster& raster, const XStringA& keyCode,
                                       std::vector<std::uint8_t>& command);

// The result of a picture that does not load (the window shows string 161).
inline constexpr int kBitmapNotLoaded = -2;

// Loads, converts and encodes one list entry's picture: 0, kBitmapNotLoaded,
// or 402 when the command cannot be built (key code, size).
[[nodiscard]] int PrepareBitmapCommand(const char* path, int brightness, const XStringA& keyCode,
                                       std::vector<std::uint8_t>& command);

}  // namespace classic
