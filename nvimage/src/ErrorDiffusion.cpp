#include <algorithm>
#include <cstdint>

#include "Dithering.h"
#include "nvimage/TRVImage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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
#if defined(__SSE2__)
      // window[dy - 1] holds columns x + minDx .. x + maxDx of row y + dy;
      // its first column is final once pixel x is done.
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

}  // namespace

void DiffuseError(CxImage& gray, int method) {
  switch (method) {
    case DitherBurkes:
      Diffuse<32, kBurkes>(gray);
      break;
    case DitherStucki:
      Diffuse<42, kStucki>(gray);
      break;
    case DitherJarvisJudiceNinke:
      Diffuse<48, kJarvis>(gray);
      break;
    case DitherSierra:
      Diffuse<32, kSierra>(gray);
      break;
    case DitherStevensonArce:
      Diffuse<200, kStevensonArce>(gray);
      break;
    default:
      Diffuse<16, kFloydSteinberg>(gray);
      break;
  }
}
