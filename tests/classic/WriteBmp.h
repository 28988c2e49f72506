/*
 * Builds a complete 24-bit uncompressed bitmap in memory, 54-byte header followed by padded rows,
 * then writes it out in one call. It returns whether the stream is still good after writing.
 */
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// A 24-bit bottom-up Windows bitmap whose colour depends on the column only.
template <typename ColourOf>
bool WriteBmp24(const std::string& path, int w, int h, ColourOf colourOf) {
  // Rows are padded to a multiple of four bytes: w = 5 gives 15, rounded up to 16.
  const int rowBytes = (w * 3 + 3) / 4 * 4;
  const int size = 54 + rowBytes * h;
  std::vector<std::uint8_t> f(static_cast<std::size_t>(size), 0);
  auto put32 = [&f](int at, int v) {
    // Header fields are little-endian, least significant byte first.
    for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  // One plane at offset 26 and 24 bits per pixel at offset 28; the compression field stays zero.
  f[26] = 1;
  f[28] = 24;
  put32(34, rowBytes * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto [r, g, b] = colourOf(x);
      const std::size_t at = 54 + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * 3;
      // Pixels are stored blue, green, red.
      f[at] = static_cast<std::uint8_t>(b);
      f[at + 1] = static_cast<std::uint8_t>(g);
      f[at + 2] = static_cast<std::uint8_t>(r);
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  return static_cast<bool>(out);
}
