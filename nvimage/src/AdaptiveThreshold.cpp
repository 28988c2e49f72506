/*
 * Thresholds 8-bit gray pictures from counts of their levels. ComputeGlobalThreshold counts the
 * whole picture, or a region clipped to it, and passes the counts to ThresholdFromHistogram.
 * ComputeDotThreshold adjusts that limit for pictures of one level. BinarizeAdaptive blends
 * per-block limits with the dot threshold and interpolates them to turn the picture into 1-bit
 * black and white. The threshold functions return -1 when there is no 8-bit picture;
 * BinarizeAdaptive grays the picture first and returns false, leaving it gray, when any threshold
 * cannot be found.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "nvimage/GlobalThreshold.h"
#include "nvimage/TRVImage.h"

namespace {

// Four partial counts let neighbouring equal pixels count without waiting
// for each other.
void Histogram(const CxImage& image, const ImageRegion& r, std::int64_t hist[256]) {
  // Lane k counts every fourth pixel starting at offset k; each flush adds the four lanes together
  // by level.
  std::vector<std::uint32_t> part(4 * 256, 0);
  std::fill(hist, hist + 256, 0);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* row = image.Row(y);
    int x = r.left;
    for (; x + 4 <= r.right; x += 4) {
      ++part[row[x]];
      ++part[256 + row[x + 1]];
      ++part[512 + row[x + 2]];
      ++part[768 + row[x + 3]];
    }
    // When the width is not divisible by four, the leftover pixels go to lane 0.
    for (; x < r.right; ++x) ++part[row[x]];
    // Flush before a count could overflow (a row holds at most kMaxSide pixels).
    if (((y - r.top) & 1023) == 1023) {
      // Flushing every 1024 rows keeps one bin below 1024 × 262144 = 2^28 counts, within uint32; i
      // & 255 folds the four lanes onto one level.
      for (int i = 0; i < 1024; ++i) {
        hist[i & 255] += part[i];
        part[i] = 0;
      }
    }
  }
  // Adds the rows counted since the last flush, so hist covers every row of the region.
  for (int i = 0; i < 1024; ++i) hist[i & 255] += part[i];
}

}  // namespace

int CTRVImage::ComputeGlobalThreshold() const {
  if (!IsValid()) return -1;
  return ComputeGlobalThreshold(ImageRegion{0, 0, m_picture->GetWidth(), m_picture->GetHeight()});
}

int CTRVImage::ComputeGlobalThreshold(const ImageRegion& region) const {
  if (!IsValid() || m_picture->GetBpp() != 8) return -1;
  ImageRegion r = region;
  // Clips the region to the picture: {-5, 0, 10, 10} on an 8×8 picture becomes {0, 0, 8, 8}. A
  // region wholly outside the picture ends up empty and gets -1.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, m_picture->GetWidth());
  r.bottom = std::min(r.bottom, m_picture->GetHeight());
  if (r.left >= r.right || r.top >= r.bottom) return -1;
  std::int64_t hist[256];
  Histogram(*m_picture, r, hist);
  return ThresholdFromHistogram(hist);
}

int CTRVImage::ComputeDotThreshold() const {
  // A negative value here means there is no 8-bit picture. Otherwise the histogram is built a
  // second time, over the whole picture, to count the distinct levels.
  const int t = ComputeGlobalThreshold();
  if (t < 0) return t;
  std::int64_t hist[256];
  Histogram(*m_picture, ImageRegion{0, 0, m_picture->GetWidth(), m_picture->GetHeight()}, hist);
  int levels = 0;
  int level = 0;
  for (int v = 0; v < 256; ++v) {
    if (hist[v] > 0) {
      ++levels;
      level = v;
    }
  }
  // If every pixel is 100, levels is 1 and 100 <= 128, so 101 is returned and every pixel falls
  // below the limit. If every pixel is 200, the global threshold is kept.
  return levels == 1 && level <= kDarkLevel ? level + 1 : t;
}

bool CTRVImage::BinarizeAdaptive(int blockSize, double globalWeight) {
  if (!IsValid() || blockSize <= 0) return false;
  // Grayscale runs first, so a picture that fails later is left gray, not in its old colours.
  Grayscale();
  CxImage& img = *m_picture;
  if (img.GetBpp() != 8) return false;
  // A picture of one dark level prints black: its blocks' limits sit just
  // below the level, the global one just above.
  const int global = ComputeDotThreshold();
  if (global < 0) return false;
  const int w = img.GetWidth();
  const int h = img.GetHeight();
  // Block counts round up: w = 130 and blockSize = 64 give mw = 3, with the last block two columns
  // wide.
  const int mw = (w + blockSize - 1) / blockSize;
  const int mh = (h + blockSize - 1) / blockSize;

  // Block thresholds, one block row at a time from per-block histograms.
  std::vector<int> mask(static_cast<std::size_t>(mw) * mh);
  // Holds one histogram per block of the current block row and is cleared before each block row,
  // so its size depends on the width alone.
  std::vector<std::int64_t> hist(static_cast<std::size_t>(mw) * 256);
  for (int by = 0; by < mh; ++by) {
    std::fill(hist.begin(), hist.end(), 0);
    const int y1 = std::min(h, (by + 1) * blockSize);
    for (int y = by * blockSize; y < y1; ++y) {
      const std::uint8_t* row = img.Row(y);
      for (int bx = 0; bx < mw; ++bx) {
        std::int64_t* h256 = &hist[static_cast<std::size_t>(bx) * 256];
        const int x1 = std::min(w, (bx + 1) * blockSize);
        for (int x = bx * blockSize; x < x1; ++x) ++h256[row[x]];
      }
    }
    for (int bx = 0; bx < mw; ++bx) {
      const int local = ThresholdFromHistogram(&hist[static_cast<std::size_t>(bx) * 256]);
      // A single block without a threshold stops the whole binarization.
      if (local < 0) return false;
      // With globalWeight 0.5, a local 90 and a global 130 give 110. The clamp keeps weights
      // outside 0..1 from leaving the byte range.
      const double v = (1.0 - globalWeight) * local + globalWeight * global;
      mask[static_cast<std::size_t>(by) * mw + bx] = static_cast<int>(std::min(255.0, std::max(0.0, v)));
    }
  }

  // Bilinear enlargement of the mask, down the columns and then across,
  // computed a row at a time and compared at once.
  std::vector<double> down(static_cast<std::size_t>(mw));
  std::vector<std::uint8_t> limit(static_cast<std::size_t>(w));
  std::vector<int> blockOf(static_cast<std::size_t>(w));
  std::vector<int> nextBlockOf(static_cast<std::size_t>(w));
  std::vector<double> fraction(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    blockOf[x] = x / blockSize;
    // The last block column blends with itself, so the right edge keeps its block's limit; the
    // last block row does the same below.
    nextBlockOf[x] = std::min(blockOf[x] + 1, mw - 1);
    // With blockSize 64, x = 96 lies in block 1 at fraction 0.5, halfway toward block 2's limit.
    fraction[x] = static_cast<double>(x % blockSize) / blockSize;
  }
  for (int y = 0; y < h; ++y) {
    const int by = y / blockSize;
    const int by1 = std::min(by + 1, mh - 1);
    const double fy = static_cast<double>(y % blockSize) / blockSize;
    for (int bx = 0; bx < mw; ++bx) {
      down[bx] = mask[static_cast<std::size_t>(by) * mw + bx] * (1.0 - fy) +
                 mask[static_cast<std::size_t>(by1) * mw + bx] * fy;
    }
    for (int x = 0; x < w; ++x) {
      const double fx = fraction[x];
      limit[x] = static_cast<std::uint8_t>(static_cast<int>(down[blockOf[x]] * (1.0 - fx) + down[nextBlockOf[x]] * fx));
    }
    std::uint8_t* row = img.Row(y);
    // Levels above the limit become index 1 and levels at or below it index 0, so a pixel equal to
    // its limit takes index 0. Both indexes fit the 1-bit depth set next.
    for (int x = 0; x < w; ++x) row[x] = row[x] > limit[x] ? 1 : 0;
  }
  img.SetPaletteDepth(1);
  img.SetBlackWhitePalette();
  return true;
}
