#include "nvimage/TRVImage.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "ImageDecoders.h"
#include "nvimage/GlobalThreshold.h"
#include "platform/Files.h"

CTRVImage::~CTRVImage() = default;

namespace {

std::uint8_t Clamp255(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

std::uint8_t GrayOf(int red, int green, int blue) {
  return static_cast<std::uint8_t>((306 * red + 601 * green + 117 * blue) >> 10);
}

// Reads a whole file into memory; false when it cannot be opened, is larger
// than the limit or cannot be read in full.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size >= 0 && size <= CTRVImage::kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
      out.resize(static_cast<std::size_t>(size));
      ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
    }
  }
  std::fclose(f);
  return ok;
}

// Error-diffusion kernel: neighbours as (column offset, row offset, weight).
struct Spread {
  int dx;
  int dy;
  int weight;
};

template <int Divisor, std::size_t N>
void Diffuse(CxImage& image, const Spread (&kernel)[N]) {
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = image.Row(y);
    for (int x = 0; x < w; ++x) {
      const int v = row[x];
      int e;
      if (v > 128) {
        row[x] = 1;
        e = v - 255;
      } else {
        row[x] = 0;
        e = v;
      }
      if (e == 0) continue;
      for (const Spread& s : kernel) {
        const int nx = x + s.dx;
        const int ny = y + s.dy;
        if (nx < 0 || nx >= w || ny >= h) continue;
        std::uint8_t& n = (s.dy == 0) ? row[nx] : image.Row(ny)[nx];
        n = Clamp255(n + (e * s.weight) / Divisor);
      }
    }
  }
}

constexpr Spread kFloydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
constexpr Spread kBurkes[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
constexpr Spread kStucki[] = {{1, 0, 8},  {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                              {2, 1, 2},  {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
constexpr Spread kJarvis[] = {{1, 0, 7},  {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                              {2, 1, 3},  {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},  {1, 2, 3}, {2, 2, 1}};
constexpr Spread kSierra[] = {{1, 0, 5},  {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                              {1, 1, 4},  {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
constexpr Spread kStevensonArce[] = {{2, 0, 32},  {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
                                     {-2, 2, 12}, {0, 2, 26},  {2, 2, 12},  {-3, 3, 5}, {-1, 3, 12},
                                     {1, 3, 12},  {3, 3, 5}};

constexpr int kOrdered[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int kBayer[4][4] = {{0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}};

void Histogram(const CxImage& image, const ImageRegion& r, std::int64_t hist[256]) {
  std::fill(hist, hist + 256, 0);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* row = image.Row(y);
    for (int x = r.left; x < r.right; ++x) ++hist[row[x]];
  }
}

}  // namespace

bool CTRVImage::Load(const char* path, bool complete) {
  m_picture.reset();
  if (!path || !*path) return false;
  std::string full = path;
  if (!complete) full = platform::ProgramFolder() + platform::kPathSeparator + full;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(full, bytes)) return false;
  return LoadFromMemory(bytes.data(), bytes.size());
}

bool CTRVImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  m_picture.reset();
  if (!data || size == 0) return false;
  auto picture = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!picture || !DecodeImage(data, size, *picture)) return false;
  m_width = picture->GetWidth();
  m_height = picture->GetHeight();
  m_picture = std::move(picture);
  return true;
}

void CTRVImage::SetBrightness(int offset) {
  if (!IsValid()) return;
  CxImage& img = *m_picture;
  std::uint8_t lut[256];
  for (int v = 0; v < 256; ++v) lut[v] = Clamp255(v + offset);
  if (img.GetBpp() != 24) {
    RgbQuad* pal = img.GetPalette();
    for (int i = 0; i < img.GetPaletteSize(); ++i) {
      pal[i].red = lut[pal[i].red];
      pal[i].green = lut[pal[i].green];
      pal[i].blue = lut[pal[i].blue];
    }
    return;
  }
  for (int y = 0; y < img.GetHeight(); ++y) {
    std::uint8_t* row = img.Row(y);
    const std::int64_t n = img.RowBytes();
    for (std::int64_t i = 0; i < n; ++i) row[i] = lut[row[i]];
  }
}

void CTRVImage::Resize(int targetWidth) {
  if (!IsValid() || targetWidth <= 0) return;
  const CxImage& src = *m_picture;
  const int width = src.GetWidth();
  const int height = src.GetHeight();
  const double ratio = static_cast<double>(targetWidth) / static_cast<double>(width);
  int newHeight = static_cast<int>(static_cast<double>(height) * ratio);
  int newWidth = static_cast<int>(ratio * static_cast<double>(width));
  if (newWidth == width) return;
  // A picture far wider than high would lose its last row; keep at least one.
  newHeight = std::max(newHeight, 1);
  newWidth = std::max(newWidth, 1);

  auto dst = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!dst || !dst->Create(newWidth, newHeight, src.GetBpp())) return;
  if (src.HasAlpha() && !dst->AlphaCreate()) return;
  for (int i = 0; i < src.GetPaletteSize(); ++i) dst->GetPalette()[i] = src.GetPalette()[i];

  const float sx = static_cast<float>(width) / static_cast<float>(newWidth);
  const float sy = static_cast<float>(height) / static_cast<float>(newHeight);
  std::vector<int> column(static_cast<std::size_t>(newWidth));
  for (int x = 0; x < newWidth; ++x) {
    const float fx = static_cast<float>(x) * sx;
    column[x] = std::min(static_cast<int>(fx), width - 1);
  }
  const int bytes = src.BytesPerPixel();
  for (int y = 0; y < newHeight; ++y) {
    const float fy = static_cast<float>(y) * sy;
    const int sy0 = std::min(static_cast<int>(fy), height - 1);
    const std::uint8_t* s = src.Row(sy0);
    std::uint8_t* d = dst->Row(y);
    if (bytes == 3) {
      for (int x = 0; x < newWidth; ++x) {
        const std::uint8_t* p = s + 3 * column[x];
        d[3 * x] = p[0];
        d[3 * x + 1] = p[1];
        d[3 * x + 2] = p[2];
      }
    } else {
      for (int x = 0; x < newWidth; ++x) d[x] = s[column[x]];
    }
    if (src.HasAlpha()) {
      const std::uint8_t* sa = src.AlphaRow(sy0);
      std::uint8_t* da = dst->AlphaRow(y);
      for (int x = 0; x < newWidth; ++x) da[x] = sa[column[x]];
    }
  }
  m_picture = std::move(dst);
  m_width = newWidth;
  m_height = newHeight;
}

void CTRVImage::Grayscale() {
  if (!IsValid()) return;
  CxImage& img = *m_picture;
  if (img.GetBpp() == 8 && img.IsGrayScale()) return;
  if (img.GetBpp() != 24) {
    std::uint8_t gray[256] = {};
    for (int i = 0; i < img.GetPaletteSize(); ++i) {
      const RgbQuad& c = img.GetPalette()[i];
      gray[i] = GrayOf(c.red, c.green, c.blue);
    }
    for (int y = 0; y < img.GetHeight(); ++y) {
      std::uint8_t* row = img.Row(y);
      for (int x = 0; x < img.GetWidth(); ++x) row[x] = gray[row[x]];
    }
    img.SetPaletteDepth(8);
    img.SetGrayPalette();
    return;
  }
  auto dst = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!dst || !dst->Create(img.GetWidth(), img.GetHeight(), 8)) return;
  dst->SetGrayPalette();
  for (int y = 0; y < img.GetHeight(); ++y) {
    const std::uint8_t* s = img.Row(y);
    std::uint8_t* d = dst->Row(y);
    for (int x = 0; x < img.GetWidth(); ++x) d[x] = GrayOf(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
  }
  if (img.HasAlpha()) dst->GiveAlpha(img.TakeAlpha());
  m_picture = std::move(dst);
}

void CTRVImage::Dither(int method) {
  if (!IsValid() || m_picture->GetBpp() == 1) return;
  Grayscale();
  CxImage& img = *m_picture;
  if (img.GetBpp() != 8) return;  // the gray picture could not be made
  const int w = img.GetWidth();
  const int h = img.GetHeight();
  switch (method) {
    case DitherOrdered:
    case DitherBayer:
      for (int y = 0; y < h; ++y) {
        std::uint8_t* row = img.Row(y);
        const int* m = method == DitherOrdered ? kOrdered[y & 3] : kBayer[y & 3];
        for (int x = 0; x < w; ++x) {
          const int v = row[x];
          if (method == DitherOrdered) {
            row[x] = (v == 255 || m[x & 3] < (v * 16) / 255) ? 1 : 0;
          } else {
            row[x] = v > m[x & 3] ? 1 : 0;
          }
        }
      }
      break;
    case DitherBurkes: Diffuse<32>(img, kBurkes); break;
    case DitherStucki: Diffuse<42>(img, kStucki); break;
    case DitherJarvisJudiceNinke: Diffuse<48>(img, kJarvis); break;
    case DitherSierra: Diffuse<32>(img, kSierra); break;
    case DitherStevensonArce: Diffuse<200>(img, kStevensonArce); break;
    default: Diffuse<16>(img, kFloydSteinberg); break;
  }
  img.SetPaletteDepth(1);
  img.SetBlackWhitePalette();
}

bool CTRVImage::Convert(int targetWidth, int method) {
  if (!IsValid()) return false;
  Resize(targetWidth);
  if (method >= 0) Dither(std::min(method, 7));
  if (!m_picture->IsGrayScale()) Grayscale();
  return true;
}

int CTRVImage::ComputeGlobalThreshold() const {
  if (!IsValid()) return -1;
  return ComputeGlobalThreshold(ImageRegion{0, 0, m_picture->GetWidth(), m_picture->GetHeight()});
}

int CTRVImage::ComputeGlobalThreshold(const ImageRegion& region) const {
  if (!IsValid() || m_picture->GetBpp() != 8) return -1;
  ImageRegion r = region;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, m_picture->GetWidth());
  r.bottom = std::min(r.bottom, m_picture->GetHeight());
  if (r.left >= r.right || r.top >= r.bottom) return -1;
  std::int64_t hist[256];
  Histogram(*m_picture, r, hist);
  return ThresholdFromHistogram(hist);
}

bool CTRVImage::BinarizeAdaptive(int blockSize, double globalWeight) {
  if (!IsValid() || blockSize <= 0) return false;
  Grayscale();
  CxImage& img = *m_picture;
  if (img.GetBpp() != 8) return false;
  const int global = ComputeGlobalThreshold();
  if (global < 0) return false;
  const int w = img.GetWidth();
  const int h = img.GetHeight();
  const int mw = (w + blockSize - 1) / blockSize;
  const int mh = (h + blockSize - 1) / blockSize;

  // Block thresholds, one block row at a time from per-block histograms.
  std::vector<int> mask(static_cast<std::size_t>(mw) * mh);
  std::vector<std::int64_t> hist(static_cast<std::size_t>(mw) * 256);
  for (int by = 0; by < mh; ++by) {
    std::fill(hist.begin(), hist.end(), 0);
    const int y1 = std::min(h, (by + 1) * blockSize);
    for (int y = by * blockSize; y < y1; ++y) {
      const std::uint8_t* row = img.Row(y);
      for (int x = 0; x < w; ++x) ++hist[static_cast<std::size_t>(x / blockSize) * 256 + row[x]];
    }
    for (int bx = 0; bx < mw; ++bx) {
      const int local = ThresholdFromHistogram(&hist[static_cast<std::size_t>(bx) * 256]);
      if (local < 0) return false;
      const double v = (1.0 - globalWeight) * local + globalWeight * global;
      mask[static_cast<std::size_t>(by) * mw + bx] = static_cast<int>(std::min(255.0, std::max(0.0, v)));
    }
  }

  // Bilinear enlargement of the mask, down the columns and then across,
  // computed a row at a time and compared at once.
  std::vector<double> down(static_cast<std::size_t>(mw));
  std::vector<std::uint8_t> limit(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    const int by = y / blockSize;
    const int by1 = std::min(by + 1, mh - 1);
    const double fy = static_cast<double>(y % blockSize) / blockSize;
    for (int bx = 0; bx < mw; ++bx) {
      down[bx] = mask[static_cast<std::size_t>(by) * mw + bx] * (1.0 - fy) +
                 mask[static_cast<std::size_t>(by1) * mw + bx] * fy;
    }
    for (int x = 0; x < w; ++x) {
      const int bx = x / blockSize;
      const int bx1 = std::min(bx + 1, mw - 1);
      const double fx = static_cast<double>(x % blockSize) / blockSize;
      limit[x] = static_cast<std::uint8_t>(static_cast<int>(down[bx] * (1.0 - fx) + down[bx1] * fx));
    }
    std::uint8_t* row = img.Row(y);
    for (int x = 0; x < w; ++x) row[x] = row[x] > limit[x] ? 1 : 0;
  }
  img.SetPaletteDepth(1);
  img.SetBlackWhitePalette();
  return true;
}
