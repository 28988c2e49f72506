#include "nvimage/NvPreview.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "nvimage/TRVImage.h"

namespace {

// Size and modification time of a file; false when it cannot be looked at.
bool FileStamp(const std::string& path, std::uintmax_t& size, std::int64_t& modifiedNs) {
  std::error_code ec;
  size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  const auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  return true;
}

// Blends a channel over white by its alpha (255 opaque).
std::uint32_t OverWhite(std::uint32_t c, std::uint32_t alpha) {
  return (c * alpha + 255 * (255 - alpha) + 127) / 255;
}

}  // namespace

PreviewSize PreviewDisplaySize(int previewWidth, int pictureWidth, int pictureHeight, int maxImageWidth) {
  PreviewSize size;
  if (previewWidth <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return size;
  if (pictureWidth >= previewWidth || maxImageWidth <= 0) {
    size.width = std::min(pictureWidth, previewWidth);
  } else {
    size.width = static_cast<int>(static_cast<double>(previewWidth) * pictureWidth / maxImageWidth);
  }
  size.height = static_cast<int>(static_cast<std::int64_t>(pictureHeight) * size.width / pictureWidth);
  return size;
}

void CNvPreview::Forget() {
  m_kept = false;
  m_path.clear();
  m_scaled = PreviewBitmap();
}

bool CNvPreview::Decode(const std::string& path, int previewWidth, int maxImageWidth) {
  ++m_decodes;
  CTRVImage image;
  if (!image.Load(path.c_str(), true) || !image.IsValid()) return false;
  const CxImage& picture = *image.GetPicture();
  const int bw = picture.GetWidth();
  const int bh = picture.GetHeight();
  const PreviewSize size = PreviewDisplaySize(previewWidth, bw, bh, maxImageWidth);
  m_scaled.width = size.width;
  m_scaled.height = size.height;
  m_scaled.pixels.assign(static_cast<std::size_t>(size.width) * size.height, 0xFFFFFFFFu);
  std::uint32_t* out = m_scaled.pixels.data();
  for (int y = 0; y < size.height; ++y) {
    const int sy = static_cast<int>(static_cast<std::int64_t>(y) * bh / size.height);
    for (int x = 0; x < size.width; ++x) {
      const int sx = static_cast<int>(static_cast<std::int64_t>(x) * bw / size.width);
      const RgbQuad c = picture.GetPixelColor(sx, sy);
      const std::uint32_t a = c.reserved;
      *out++ = 0xFF000000u | OverWhite(c.red, a) << 16 | OverWhite(c.green, a) << 8 | OverWhite(c.blue, a);
    }
  }
  return true;
}

bool CNvPreview::Render(const std::string& path, int previewWidth, int maxImageWidth, int sliderPosition,
                        PreviewBitmap& out) {
  out = PreviewBitmap();
  std::uintmax_t fileSize = 0;
  std::int64_t modifiedNs = 0;
  if (!FileStamp(path, fileSize, modifiedNs)) {
    Forget();
    return false;
  }
  const bool same = m_kept && path == m_path && fileSize == m_fileSize && modifiedNs == m_modifiedNs &&
                    previewWidth == m_previewWidth && maxImageWidth == m_maxImageWidth;
  if (!same) {
    Forget();
    if (!Decode(path, previewWidth, maxImageWidth)) {
      Forget();
      return false;
    }
    m_path = path;
    m_fileSize = fileSize;
    m_modifiedNs = modifiedNs;
    m_previewWidth = previewWidth;
    m_maxImageWidth = maxImageWidth;
    m_kept = true;
  }

  const double f = sliderPosition * 255.0 / 100.0;
  std::uint8_t lift[256];
  for (int c = 0; c < 256; ++c) lift[c] = static_cast<std::uint8_t>(std::min(255, static_cast<int>(c + f)));
  out.width = m_scaled.width;
  out.height = m_scaled.height;
  out.pixels.resize(m_scaled.pixels.size());
  std::transform(m_scaled.pixels.begin(), m_scaled.pixels.end(), out.pixels.begin(), [&lift](std::uint32_t p) {
    return 0xFF000000u | static_cast<std::uint32_t>(lift[(p >> 16) & 0xFF]) << 16 |
           static_cast<std::uint32_t>(lift[(p >> 8) & 0xFF]) << 8 | lift[p & 0xFF];
  });
  return true;
}
