// One measured job of the picture pipeline per run, so that the driver
// (run_bench.py) can take each job's peak memory from the process.
//   nvimage_bench make-photo <out.jpg> <width> <height>
//   nvimage_bench make-gray <out.pgm> <width> <height>
//   nvimage_bench e2e <picture> <target width> [method]   decode -> GS 8 L, once,
//                                                          read as the download reads it
//                                                          (scaled to the width while decoded)
//   nvimage_bench e2e-whole <picture> <target width> [method]   the same, decoded
//                                                          whole and scaled afterwards
//   nvimage_bench read-scaled <picture> <target width>     one read as the download
//                                                          reads it; says whether it was read
//   nvimage_bench kernel <gray.pgm> <name> <repeats>       median ms of one kernel
// Kernel names: dither0 .. dither7, threshold, adaptive, decode, and limit:
// the plainest scalar Floyd-Steinberg loop, the figure our own is held to,
// run in turn with ours (it prints both and their ratio, and checks once
// that both give the same bits).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "nvimage/PosImageFacade.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A photo-like scene: soft colour gradients, a few discs and fine noise,
// so that the encoder works about as hard as on a camera picture.
std::uint8_t SceneValue(int x, int y, int c, unsigned& seed) {
  seed = seed * 1103515245u + 12345u;
  const double fx = x / 4000.0;
  const double fy = y / 3000.0;
  double v = 128 + 90 * std::sin(6.28 * (fx * (c + 1) + fy * 0.7)) * std::cos(3.14 * fy * (2 - c));
  const double dx = fx - 0.3 - 0.2 * c;
  const double dy = fy - 0.5;
  if (dx * dx + dy * dy < 0.02) v = 40 + 60 * c;
  v += static_cast<int>((seed >> 16) % 21) - 10;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

int MakePhoto(const char* path, int w, int h) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return 1;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  unsigned seed = 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) row[3 * x + c] = SceneValue(x * 4000 / w, y * 3000 / h, c, seed);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
  return 0;
}

int MakeGray(const char* path, int w, int h) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << w << " " << h << "\n255\n";
  std::vector<char> row(static_cast<std::size_t>(w));
  unsigned seed = 11;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned s = seed;
      const std::uint8_t r = SceneValue(x * 4000 / w, y * 3000 / h, 0, seed);
      const std::uint8_t g = SceneValue(x * 4000 / w, y * 3000 / h, 1, s);
      row[x] = static_cast<char>((306 * r + 601 * g + 117 * 128) >> 10);
    }
    f.write(row.data(), w);
  }
  return f ? 0 : 1;
}

bool ReadFile(const char* path, std::vector<std::uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !out.empty();
}

int EndToEnd(const char* path, int target, int method, bool whole) {
  const auto t0 = Clock::now();
  CPosImageFacade enc;
  if (!(whole ? enc.Load(path, true) : enc.LoadScaled(path, target))) {
    std::fprintf(stderr, "cannot load %s\n", path);
    return 1;
  }
  const auto t1 = Clock::now();
  enc.CreateNVImage("AB", std::min(enc.GetWidth(), target), method);
  const auto t2 = Clock::now();
  if (enc.GetLength() < 18) return 1;
  // FNV-1a of the command, so that two ways of reading can be compared.
  std::uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < enc.GetLength(); ++i) hash = (hash ^ enc.GetBytes()[i]) * 1099511628211ull;
  std::printf("decode_ms %.2f\nconvert_ms %.2f\ntotal_ms %.2f\nbytes %d\nhash %016llx\n", Ms(t0, t1), Ms(t1, t2),
              Ms(t0, t2), enc.GetLength(), static_cast<unsigned long long>(hash));
  return 0;
}

// One read scaled to the target width while decoded, refused or not.
int ReadScaled(const char* path, int target) {
  const auto t0 = Clock::now();
  CTRVImage image;
  const bool read = image.LoadScaled(path, target);
  std::printf("read %d\nsize %d x %d\ndecode_ms %.2f\n", read ? 1 : 0, read ? image.GetWidth() : 0,
              read ? image.GetHeight() : 0, Ms(t0, Clock::now()));
  return 0;
}

// Floyd-Steinberg as the plainest scalar loop: in place, each share rounded
// toward zero and clamped to 0..255 as it is added (the rule of
// CTRVImage::Dither); the pixel on the right is carried in a register.
void ReferenceFloydSteinberg(CxImage& image) {
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  auto clamp = [](int m) { return m < 0 ? 0 : (m > 255 ? 255 : m); };
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = image.Row(y);
    std::uint8_t* below = y + 1 < h ? image.Row(y + 1) : nullptr;
    int next = row[0];
    for (int x = 0; x < w; ++x) {
      const int v = next;
      const int e = v > 128 ? v - 255 : v;
      row[x] = v > 128 ? 1 : 0;
      if (x + 1 < w) next = clamp(row[x + 1] + e * 7 / 16);
      if (below) {
        if (x > 0) below[x - 1] = static_cast<std::uint8_t>(clamp(below[x - 1] + e * 3 / 16));
        below[x] = static_cast<std::uint8_t>(clamp(below[x] + e * 5 / 16));
        if (x + 1 < w) below[x + 1] = static_cast<std::uint8_t>(clamp(below[x + 1] + e / 16));
      }
    }
  }
}

// True when our Floyd-Steinberg and the reference loop give the same bits.
bool SameAsReference(const std::vector<std::uint8_t>& file) {
  CTRVImage ours;
  CTRVImage reference;
  if (!ours.LoadFromMemory(file.data(), file.size()) || !reference.LoadFromMemory(file.data(), file.size())) {
    return false;
  }
  ours.Dither(0);
  reference.Grayscale();
  CxImage& a = *ours.GetPicture();
  CxImage& b = *reference.GetPicture();
  if (b.GetBpp() != 8) return false;
  ReferenceFloydSteinberg(b);
  for (int y = 0; y < a.GetHeight(); ++y) {
    if (!std::equal(a.Row(y), a.Row(y) + a.GetWidth(), b.Row(y))) return false;
  }
  return true;
}

int Kernel(const char* path, const std::string& name, int repeats) {
  std::vector<std::uint8_t> file;
  if (!ReadFile(path, file)) return 1;
  std::vector<double> times;
  int sink = 0;
  for (int i = 0; i < repeats; ++i) {
    CTRVImage image;
    const auto t0 = Clock::now();
    if (!image.LoadFromMemory(file.data(), file.size())) return 1;
    const auto t1 = Clock::now();
    if (name == "decode") {
      times.push_back(Ms(t0, t1));
      continue;
    }
    if (name.rfind("dither", 0) == 0) {
      image.Dither(std::atoi(name.c_str() + 6));
    } else if (name == "threshold") {
      sink += image.ComputeGlobalThreshold();
    } else if (name == "adaptive") {
      sink += image.BinarizeAdaptive() ? 1 : 0;
    } else {
      return 2;
    }
    times.push_back(Ms(t1, Clock::now()));
  }
  std::sort(times.begin(), times.end());
  std::printf("median_ms %.3f\nsink %d\n", times[times.size() / 2], sink);
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The limit and our Floyd-Steinberg in turn, each on a fresh copy of the
// picture, so that both meet the same load on the machine: the medians of
// each and of their ratio pair by pair.
int LimitPair(const char* path, int repeats) {
  std::vector<std::uint8_t> file;
  if (!ReadFile(path, file)) return 1;
  std::vector<double> limit;
  std::vector<double> ours;
  std::vector<double> ratio;
  for (int i = 0; i < repeats; ++i) {
    double pair[2] = {};
    for (int k = 0; k < 2; ++k) {
      const bool reference = (k + i) % 2 == 0;  // alternate which goes first
      CTRVImage image;
      if (!image.LoadFromMemory(file.data(), file.size())) return 1;
      image.Grayscale();
      const auto t0 = Clock::now();
      if (reference) {
        ReferenceFloydSteinberg(*image.GetPicture());
      } else {
        image.Dither(0);
      }
      pair[reference ? 0 : 1] = Ms(t0, Clock::now());
    }
    limit.push_back(pair[0]);
    ours.push_back(pair[1]);
    ratio.push_back(pair[1] / pair[0]);
  }
  std::printf("median_ms %.3f\nours_ms %.3f\nratio %.3f\nsame_bits %d\n", Median(limit), Median(ours), Median(ratio),
              SameAsReference(file) ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "make-photo") == 0)
    return MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc >= 5 && std::strcmp(argv[1], "make-gray") == 0)
    return MakeGray(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc >= 4 && (std::strcmp(argv[1], "e2e") == 0 || std::strcmp(argv[1], "e2e-whole") == 0)) {
    return EndToEnd(argv[2], std::atoi(argv[3]), argc >= 5 ? std::atoi(argv[4]) : 0,
                    std::strcmp(argv[1], "e2e-whole") == 0);
  }
  if (argc >= 4 && std::strcmp(argv[1], "read-scaled") == 0) return ReadScaled(argv[2], std::atoi(argv[3]));
  if (argc >= 5 && std::strcmp(argv[1], "kernel") == 0) {
    if (std::strcmp(argv[3], "limit") == 0) return LimitPair(argv[2], std::max(1, std::atoi(argv[4])));
    return Kernel(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
  }
  std::fprintf(stderr, "usage: see the comment at the top of NvImageBench.cpp\n");
  return 2;
}
