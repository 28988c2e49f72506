#pragma once
#include <cstddef>
#include <cstdint>

// Where the one PNG-coded image of a simple MNG lies in the file: its
// chunks from IHDR to IEND, which read after a PNG signature make a PNG
// stream.
struct MngPngSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// True when the whole file is intact (every chunk within the file, every
// check sum right) and is one still picture: the frame header, one
// PNG-coded image of the frame's size, and the end chunk, with only chunks
// between them that change nothing that is shown (texts, time, pixel
// size). Anything else (loops, several images, deltas, JNG, colour or
// background chunks, unknown chunks, damage) gives false.
bool FindSinglePngImage(const std::uint8_t* data, std::size_t size, MngPngSpan& span);
