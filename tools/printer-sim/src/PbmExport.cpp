// The NV images as PBM files, for people who want to look at them.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "SimulatorImpl.h"

namespace printersim {

// File name for one image: the two key bytes as they stand when both are ASCII letters or digits,
// so 'A' '7' gives "A7.pbm"; otherwise both bytes in hex, so 20 41 gives "key_2041.pbm".
std::string PbmName(const NvImage& img) {
  auto alnum = [](std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  if (alnum(img.kc1) && alnum(img.kc2))
    return std::string{static_cast<char>(img.kc1), static_cast<char>(img.kc2)} + ".pbm";
  char buf[32];
  std::snprintf(buf, sizeof buf, "key_%02X%02X.pbm", img.kc1, img.kc2);
  return buf;
}

// Binary PBM (P4): a header with width and height, then the raster bytes unchanged, since the
// engine stores rows of (width + 7) / 8 bytes as P4 expects; false when opening or writing failed.
bool WritePbmFile(const std::string& path, const NvImage& img) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "P4\n" << img.width << " " << img.height << "\n";
  out.write(reinterpret_cast<const char*>(img.raster.data()), static_cast<std::streamsize>(img.raster.size()));
  return static_cast<bool>(out);
}

// Runs under the mutex (Process calls it while holding m). Rewrites every image, then unlinks the
// files from the last run whose key is gone, so the directory follows the current images; write
// failures are not reported.
void Simulator::Impl::WritePbmLocked() {
  if (options.pbmDir.empty()) return;
  std::set<std::string> now;
  for (const NvImage& img : engine.state.images) {
    std::string name = PbmName(img);
    WritePbmFile(options.pbmDir + "/" + name, img);
    now.insert(name);
  }
  for (const std::string& old : pbmWritten)
    if (!now.count(old)) ::unlink((options.pbmDir + "/" + old).c_str());
  pbmWritten = std::move(now);
}

}  // namespace printersim
