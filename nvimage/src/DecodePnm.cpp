#include <cctype>

#include "ImageDecoders.h"

// Portable bitmap, gray map and pixmap, plain (P1-P3) and raw (P4-P6).
namespace {

constexpr const char* kOp = "DecodePnm";

struct Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;

  void SkipSpace() {
    while (p < end) {
      if (*p == '#') {
        while (p < end && *p != '\n') ++p;
      } else if (std::isspace(*p)) {
        ++p;
      } else {
        break;
      }
    }
  }
  bool Number(std::int64_t& v) {
    SkipSpace();
    if (p >= end || !std::isdigit(*p)) return false;
    v = 0;
    while (p < end && std::isdigit(*p)) {
      v = v * 10 + (*p++ - '0');
      if (v > 1000000000) return false;
    }
    return true;
  }
};

}  // namespace

bool DecodePnm(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') return IMAGE_REFUSED(kOp, "not a portable map");
  const int kind = data[1] - '0';
  Reader r{data + 2, data + size};
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t maxval = 1;
  if (!r.Number(width) || !r.Number(height)) return IMAGE_REFUSED(kOp, "no picture size");
  const bool bitmap = kind == 1 || kind == 4;
  if (!bitmap && (!r.Number(maxval) || maxval < 1 || maxval > 65535)) return IMAGE_REFUSED(kOp, "bad largest value");
  if (!SourceSizeAllowed(width, height, maxWidth)) return IMAGE_REFUSED(kOp, "picture size %d x %d", width, height);
  const int channels = (kind == 3 || kind == 6) ? 3 : 1;
  const bool raw = kind >= 4;
  if (raw) {
    if (r.p >= r.end) return IMAGE_REFUSED(kOp, "no pixel data");
    ++r.p;  // the single white-space character before the raster
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // The pixel data must be able to be in the file before the picture is
  // allocated: raw rows have a fixed size; plain samples take a digit each,
  // and gray and colour samples a separator between them as well.
  const std::uint64_t samples = static_cast<std::uint64_t>(w) * h * channels;
  std::uint64_t need = bitmap ? samples : 2 * samples - 1;
  if (raw) {
    need = h * (bitmap ? (static_cast<std::uint64_t>(w) + 7) / 8
                       : static_cast<std::uint64_t>(w) * channels * (maxval > 255 ? 2 : 1));
  }
  if (need > static_cast<std::uint64_t>(r.end - r.p)) {
    return IMAGE_REFUSED(kOp, "%d x %d pixels need %u bytes, the file holds %u", w, h, need, r.end - r.p);
  }
  // Rows are read in order and kept (or sampled) one by one.
  RowSampler sampler;
  if (!sampler.Begin(image, w, h, bitmap ? 1 : (channels == 3 ? 24 : 8), false, maxWidth)) {
    return IMAGE_REFUSED(kOp, "no memory for %d x %d", w, h);
  }
  if (bitmap) {
    image.SetPaletteEntry(0, 255, 255, 255);  // 0 is white, 1 black
    image.SetPaletteEntry(1, 0, 0, 0);
  } else if (channels == 1) {
    image.SetGrayPalette();
  }
  auto scale = [maxval](std::int64_t v) {
    if (v > maxval) v = maxval;
    return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  };
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = sampler.Row(y);
    if (bitmap && raw) {
      for (int x = 0; x < w; ++x) dst[x] = (r.p[x >> 3] >> (7 - (x & 7))) & 1;
      r.p += (w + 7) / 8;
      sampler.Commit(y);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        std::int64_t v = 0;
        if (!raw) {
          if (bitmap) {
            r.SkipSpace();
            if (r.p >= r.end || (*r.p != '0' && *r.p != '1')) return IMAGE_REFUSED(kOp, "row %d cut short", y);
            v = *r.p++ - '0';
          } else if (!r.Number(v)) {
            return IMAGE_REFUSED(kOp, "row %d cut short", y);
          }
        } else if (maxval > 255) {
          v = (r.p[0] << 8) | r.p[1];
          r.p += 2;
        } else {
          v = *r.p++;
        }
        if (bitmap) {
          dst[x] = static_cast<std::uint8_t>(v);
        } else if (channels == 1) {
          dst[x] = scale(v);
        } else {
          dst[3 * x + 2 - c] = scale(v);
        }
      }
    }
    sampler.Commit(y);
  }
  return true;
}
