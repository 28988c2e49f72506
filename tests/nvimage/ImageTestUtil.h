#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nvimage/TRVImage.h"

// Path of a committed fixture picture.
inline std::string FixturePath(const std::string& name) {
  return std::string(VELMARA_SOURCE_DIR) + "/tests/nvimage/fixtures/" + name;
}

// Names of the damaged picture fixtures ("damaged/..."), sorted.
inline std::vector<std::string> DamagedFixtures() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(FixturePath("damaged"), error)) {
    names.push_back("damaged/" + e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Reads a whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads a gray picture given as levels, row by row from the top (raw PGM).
inline bool LoadGray(CTRVImage& image, int width, int height, const std::vector<std::uint8_t>& levels) {
  std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bytes.append(levels.begin(), levels.end());
  return image.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Loads a colour picture from (red, green, blue) triples (raw PPM).
inline bool LoadColour(CTRVImage& image, int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bytes.append(rgb.begin(), rgb.end());
  return image.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Palette indexes of a picture, row by row.
inline std::vector<int> Indexes(const CTRVImage& image) {
  std::vector<int> out;
  const CxImage* p = image.GetPicture();
  for (int y = 0; y < p->GetHeight(); ++y) {
    for (int x = 0; x < p->GetWidth(); ++x) out.push_back(p->Row(y)[x]);
  }
  return out;
}
