/*
 * Turns an 8-bit gray picture in place into a raster of 0 and 1 per pixel, thresholding each pixel
 * against a 4 by 4 matrix that is tiled over the rows and columns.
 */
#include <cstdint>

#include "Dithering.h"
#include "nvimage/TRVImage.h"

namespace {

constexpr int kOrdered[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int kBayer[4][4] = {{0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}};

}  // namespace

void DitherOrderedMatrix(CxImage& gray, int method) {
  const int w = gray.GetWidth();
  const int h = gray.GetHeight();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = gray.Row(y);
    const int* m = method == DitherOrdered ? kOrdered[y & 3] : kBayer[y & 3];
    for (int x = 0; x < w; ++x) {
      const int v = row[x];
      if (method == DitherOrdered) {
        // Gray is scaled to 0 to 16 against levels 0 to 15, and white always gives 1; gray 128
        // scales to 8, which sets half of the cells.
        row[x] = (v == 255 || m[x & 3] < (v * 16) / 255) ? 1 : 0;
      } else {
        row[x] = v > m[x & 3] ? 1 : 0;
      }
    }
  }
}
