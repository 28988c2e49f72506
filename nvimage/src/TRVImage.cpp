#include "nvimage/TRVImage.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "ImageDecoders.h"
#include "foundation/TraceLog.h"
#include "nvimage/GlobalThreshold.h"
#include "platform/Files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One pattern list for the decoders of DecodeImage: BMP, JPEG, GIF, PNG,
// TIFF, JPEG 2000 (file and code stream), PNM and MNG.
const char* const CTRVImage::kFilePatterns =
    "*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.gif;*.png;*.tif;*.tiff;*.jp2;*.j2k;*.j2c;*.jpc;*.pbm;*.pgm;*.ppm;*.pnm;*.mng";

CTRVImage::~CTRVImage() = default;

namespace {

std::uint8_t Clamp255(int v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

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

constexpr Spread kFloydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
constexpr Spread kBurkes[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
constexpr Spread kStucki[] = {{1, 0, 8}, {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                              {2, 1, 2}, {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
constexpr Spread kJarvis[] = {{1, 0, 7}, {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                              {2, 1, 3}, {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},  {1, 2, 3}, {2, 2, 1}};
constexpr Spread kSierra[] = {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                              {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
constexpr Spread kStevensonArce[] = {{2, 0, 32}, {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30},  {3, 1, 16}, {-2, 2, 12},
                                     {0, 2, 26}, {2, 2, 12},  {-3, 3, 5},  {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}};

constexpr int ClampLevel(int v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The error a pixel of value v leaves once set to black or white.
constexpr int ErrorOf(int v) {
  return v > 128 ? v - 255 : v;
}

// The shape of a kernel and its shares of every error, worked out once per
// pixel value: a pixel's value alone decides the error and so every share
// (rounded toward zero, as the division of the plain rule does).
template <int Divisor, const auto& Kernel>
struct DiffusionTables {
  static constexpr int kMinDx = [] {
    int m = 0;
    for (const Spread& s : Kernel) m = std::min(m, s.dx);
    return m;
  }();
  static constexpr int kMaxDx = [] {
    int m = 0;
    for (const Spread& s : Kernel) m = std::max(m, s.dx);
    return m;
  }();
  static constexpr int kMaxDy = [] {
    int m = 0;
    for (const Spread& s : Kernel) m = std::max(m, s.dy);
    return m;
  }();
  // Columns a row below spans: x + kMinDx .. x + kMaxDx.
  static constexpr int kSpan = kMaxDx - kMinDx + 1;
  static_assert(kSpan <= 8 && kMaxDy <= 3, "a row below holds at most eight columns in one vector");
  static_assert(
      [] {
        for (const Spread& s : Kernel) {
          if (s.dy == 0 && s.dx != 1 && s.dx != 2) return false;
        }
        return true;
      }(),
      "on its own row a kernel may reach only the next two pixels");

  // right[0][v], right[1][v]: the shares of the next two pixels on the row.
  std::int16_t right[2][256] = {};
  // below[v][dy - 1][i]: the share of column x + kMinDx + i on row y + dy.
  alignas(16) std::int16_t below[256][kMaxDy][8] = {};

  constexpr DiffusionTables() {
    for (int v = 0; v < 256; ++v) {
      const int e = ErrorOf(v);
      for (const Spread& s : Kernel) {
        const auto share = static_cast<std::int16_t>((e * s.weight) / Divisor);
        if (s.dy == 0) {
          right[s.dx - 1][v] = share;
        } else {
          below[v][s.dy - 1][s.dx - kMinDx] = share;
        }
      }
    }
  }
};

// Error diffusion with the kernel known at compile time, pixel by pixel in
// row order, every share added and clamped to 0..255 as it is handed on.
// The two pixels to the right of the current one are carried in registers;
// pixels whose every neighbour below lies inside the picture take the
// unchecked path, where each row below is a sliding window of the columns
// the kernel reaches (one vector of eight 16-bit lanes with SSE2, so that a
// pixel's shares to a row are one addition and one clamp).
template <int Divisor, const auto& Kernel>
void Diffuse(CxImage& image) {
  using Tables = DiffusionTables<Divisor, Kernel>;
  static constexpr Tables kTables{};
  constexpr int minDx = Tables::kMinDx;
  constexpr int maxDx = Tables::kMaxDx;
  constexpr int maxDy = Tables::kMaxDy;
  constexpr int span = Tables::kSpan;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  for (int y = 0; y < h; ++y) {
    // Rows reached by the kernel (at most three below); null beyond the picture.
    std::uint8_t* rows[4];
    for (int dy = 0; dy < 4; ++dy) rows[dy] = y + dy < h ? image.Row(y + dy) : nullptr;
    std::uint8_t* row = rows[0];
    int next1 = row[0];              // current value of pixel x
    int next2 = w > 1 ? row[1] : 0;  // current value of pixel x + 1
    // Sets pixel x to black or white, hands its shares to the two pixels on
    // its right and returns its value for the shares below.
    auto quantise = [&](int x) {
      const int v = next1;
      row[x] = v > 128 ? 1 : 0;
      next1 = ClampLevel(next2 + kTables.right[0][v]);
      next2 = ClampLevel((x + 2 < w ? row[x + 2] : 0) + kTables.right[1][v]);
      return v;
    };
    auto checkedStep = [&](int x) {
      const int v = quantise(x);
      for (int dy = 1; dy <= maxDy; ++dy) {
        if (rows[dy] == nullptr) break;
        for (int i = 0; i < span; ++i) {
          const int nx = x + minDx + i;
          if (nx < 0 || nx >= w) continue;
          rows[dy][nx] = static_cast<std::uint8_t>(ClampLevel(rows[dy][nx] + kTables.below[v][dy - 1][i]));
        }
      }
    };
    int x = 0;
    if (y + maxDy < h && w > maxDx - minDx) {
      for (; x < -minDx; ++x) checkedStep(x);
        // window[dy - 1] holds columns x + minDx .. x + maxDx of row y + dy;
        // its first column is final once pixel x is done.
#if defined(__SSE2__)
      __m128i window[maxDy];
      for (int dy = 1; dy <= maxDy; ++dy) {
        alignas(16) std::int16_t lanes[8] = {};
        for (int i = 0; i < span; ++i) lanes[i] = rows[dy][x + minDx + i];
        window[dy - 1] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
      }
      const __m128i zero = _mm_setzero_si128();
      const __m128i white = _mm_set1_epi16(255);
      for (; x < w - maxDx; ++x) {
        const int v = quantise(x);
        const bool more = x + 1 + maxDx < w;
        for (int dy = 1; dy <= maxDy; ++dy) {
          const __m128i share = _mm_load_si128(reinterpret_cast<const __m128i*>(kTables.below[v][dy - 1]));
          const __m128i t = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(window[dy - 1], share), zero), white);
          rows[dy][x + minDx] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(t));
          window[dy - 1] = _mm_insert_epi16(_mm_srli_si128(t, 2), more ? rows[dy][x + 1 + maxDx] : 0, span - 1);
        }
      }
      for (int dy = 1; dy <= maxDy; ++dy) {
        alignas(16) std::int16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), window[dy - 1]);
        for (int i = 0; i < span && x + minDx + i < w; ++i)
          rows[dy][x + minDx + i] = static_cast<std::uint8_t>(lanes[i]);
      }
#else
      int window[maxDy][span];
      for (int dy = 1; dy <= maxDy; ++dy) {
        for (int i = 0; i < span; ++i) window[dy - 1][i] = rows[dy][x + minDx + i];
      }
      for (; x < w - maxDx; ++x) {
        const int v = quantise(x);
        const bool more = x + 1 + maxDx < w;
        for (int dy = 1; dy <= maxDy; ++dy) {
          int* t = window[dy - 1];
          for (int i = 0; i < span; ++i) t[i] = ClampLevel(t[i] + kTables.below[v][dy - 1][i]);
          rows[dy][x + minDx] = static_cast<std::uint8_t>(t[0]);
          for (int i = 0; i + 1 < span; ++i) t[i] = t[i + 1];
          t[span - 1] = more ? rows[dy][x + 1 + maxDx] : 0;
        }
      }
      for (int dy = 1; dy <= maxDy; ++dy) {
        for (int i = 0; i < span && x + minDx + i < w; ++i) {
          rows[dy][x + minDx + i] = static_cast<std::uint8_t>(window[dy - 1][i]);
        }
      }
#endif
    }
    for (; x < w; ++x) checkedStep(x);
  }
}

constexpr int kOrdered[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int kBayer[4][4] = {{0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}};

// Four partial counts let neighbouring equal pixels count without waiting
// for each other.
void Histogram(const CxImage& image, const ImageRegion& r, std::int64_t hist[256]) {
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
    for (; x < r.right; ++x) ++part[row[x]];
    // Flush before a count could overflow (a row holds at most kMaxSide pixels).
    if (((y - r.top) & 1023) == 1023) {
      for (int i = 0; i < 1024; ++i) {
        hist[i & 255] += part[i];
        part[i] = 0;
      }
    }
  }
  for (int i = 0; i < 1024; ++i) hist[i & 255] += part[i];
}

// Darkest gray of a picture, its alpha laid over white; 256 for no picture.
int MinGray(const CxImage& image) {
  int darkest = 256;
  for (int y = 0; y < image.GetHeight() && darkest > 0; ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const RgbQuad c = image.GetPixelColor(x, y);
      darkest = std::min(darkest, GrayOverWhite(c.red, c.green, c.blue, c.reserved));
    }
  }
  return darkest;
}

}  // namespace

bool CTRVImage::Load(const char* path, bool complete) {
  m_picture.reset();
  if (!path || !*path) return false;
  std::string full = path;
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
  auto picture = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!picture || !DecodeImage(data, size, *picture, maxWidth)) return false;
  m_sourceMinGray = picture->DroppedMinGray();
  m_brightness = 0;
  m_width = picture->GetWidth();
  m_height = picture->GetHeight();
  m_picture = std::move(picture);
  return true;
}

bool CTRVImage::LoadScaled(const char* path, int maxWidth) {
  m_picture.reset();
  if (!path || !*path) return false;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    TRV_ERROR(kTraceGeneral, "CTRVImage::LoadScaled", "cannot read %s", std::string(path));
    return false;
  }
  return DecodeInto(bytes.data(), bytes.size(), maxWidth);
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
  m_picture = std::move(dst);
}

bool CTRVImage::HasDarkPixel() const {
  if (!IsValid()) return false;
  // Brightness adds to every channel, and so at most as much to the gray.
  if (m_sourceMinGray < 256 && m_sourceMinGray + m_brightness <= kDarkLevel) return true;
  return MinGray(*m_picture) <= kDarkLevel;
}

void CTRVImage::SetBrightness(int offset) {
  if (!IsValid()) return;
  m_brightness += offset;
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
    case DitherBurkes:
      Diffuse<32, kBurkes>(img);
      break;
    case DitherStucki:
      Diffuse<42, kStucki>(img);
      break;
    case DitherJarvisJudiceNinke:
      Diffuse<48, kJarvis>(img);
      break;
    case DitherSierra:
      Diffuse<32, kSierra>(img);
      break;
    case DitherStevensonArce:
      Diffuse<200, kStevensonArce>(img);
      break;
    default:
      Diffuse<16, kFloydSteinberg>(img);
      break;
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

int CTRVImage::ComputeDotThreshold() const {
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
  return levels == 1 && level <= kDarkLevel ? level + 1 : t;
}

bool CTRVImage::BinarizeAdaptive(int blockSize, double globalWeight) {
  if (!IsValid() || blockSize <= 0) return false;
  Grayscale();
  CxImage& img = *m_picture;
  if (img.GetBpp() != 8) return false;
  // A picture of one dark level prints black: its blocks' limits sit just
  // below the level, the global one just above.
  const int global = ComputeDotThreshold();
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
      for (int bx = 0; bx < mw; ++bx) {
        std::int64_t* h256 = &hist[static_cast<std::size_t>(bx) * 256];
        const int x1 = std::min(w, (bx + 1) * blockSize);
        for (int x = bx * blockSize; x < x1; ++x) ++h256[row[x]];
      }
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
  std::vector<int> blockOf(static_cast<std::size_t>(w));
  std::vector<int> nextBlockOf(static_cast<std::size_t>(w));
  std::vector<double> fraction(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    blockOf[x] = x / blockSize;
    nextBlockOf[x] = std::min(blockOf[x] + 1, mw - 1);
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
    for (int x = 0; x < w; ++x) row[x] = row[x] > limit[x] ? 1 : 0;
  }
  img.SetPaletteDepth(1);
  img.SetBlackWhitePalette();
  return true;
}
