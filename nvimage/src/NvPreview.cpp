/*
 * Builds the preview bitmaps for a picture file. Render shows the picture over white, lightened by
 * the slider. RenderPrinted shows the dots the printer command would carry. Each keeps its decoded
 * picture together with a stamp of the file's path, size and modification time, plus the widths it
 * was read for, and decodes again only when one of these changes; Forget drops both. Pixels are
 * 32-bit, with opaque alpha in the top byte and red, green and blue below it.
 */
#include "nvimage/NvPreview.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "nvimage/PosImageFacade.h"
#include "nvimage/TRVImage.h"

namespace {

// Blends a channel over white by its alpha (255 opaque).
std::uint32_t OverWhite(std::uint32_t c, std::uint32_t alpha) {
  // Adding 127 rounds the division by 255 to nearest; for example, black at alpha 128 gives (0 +
  // 255 * 127 + 127) / 255 = 127.
  return (c * alpha + 255 * (255 - alpha) + 127) / 255;
}

}  // namespace

// A picture at least as wide as the preview, or one with no paper width, fills at most the preview
// width. A narrower picture gets the preview share its width takes of the paper: preview 300,
// picture 200 and paper 576 give 104. The height keeps the aspect ratio in 64-bit arithmetic, and
// any non-positive input gives an empty size.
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
  m_stamp = FileStamp();
  m_scaled = PreviewBitmap();
  m_paper.reset();
  m_paperStamp = FileStamp();
}

// The path, size and write time make the stamp. When either query fails, both kept pictures are
// forgotten, so a file that has gone is never shown from the cache.
bool CNvPreview::StampOrForget(const std::string& path, FileStamp& stamp) {
  std::error_code ec;
  stamp.path = path;
  stamp.size = std::filesystem::file_size(path, ec);
  if (!ec) {
    const auto modified = std::filesystem::last_write_time(path, ec);
    stamp.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  }
  if (ec) Forget();
  return !ec;
}

namespace {

// Draws a raster of dots (r bytes a row, most significant bit leftmost, 1 a
// dot) width x height into a preview bitmap of the given size: each pixel is
// as dark as the share of the dots under it.
void DrawDots(const std::uint8_t* raster, int r, int width, int height, PreviewSize size, PreviewBitmap& out) {
  out.width = size.width;
  out.height = size.height;
  out.pixels.assign(static_cast<std::size_t>(size.width) * size.height, 0xFFFFFFFFu);
  if (size.width <= 0 || size.height <= 0) return;
  // Columns [x0[i], x0[i + 1]) of the raster fall into preview column i (at
  // least one column each, when the preview is the wider).
  std::vector<int> x0(static_cast<std::size_t>(size.width) + 1);
  // Example: a raster 10 wide in a preview 4 wide gives bounds 0, 2, 5, 7, 10.
  for (int i = 0; i <= size.width; ++i) x0[i] = static_cast<int>(static_cast<std::int64_t>(i) * width / size.width);
  std::vector<int> count(static_cast<std::size_t>(size.width));
  for (int y = 0; y < size.height; ++y) {
    int top = static_cast<int>(static_cast<std::int64_t>(y) * height / size.height);
    int bottom = static_cast<int>(static_cast<std::int64_t>(y + 1) * height / size.height);
    // When the preview is taller than the raster, each preview row still reads one raster row;
    // columns get the same treatment below.
    bottom = std::max(bottom, top + 1);
    std::fill(count.begin(), count.end(), 0);
    for (int ry = top; ry < bottom; ++ry) {
      const std::uint8_t* row = raster + static_cast<std::int64_t>(ry) * r;
      for (int i = 0; i < size.width; ++i) {
        const int end = std::max(x0[i + 1], x0[i] + 1);
        for (int x = x0[i]; x < end; ++x) count[i] += (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
    }
    std::uint32_t* line = out.pixels.data() + static_cast<std::size_t>(y) * size.width;
    for (int i = 0; i < size.width; ++i) {
      // The area uses the same at-least-one rule as the counting, so the share stays within 0 to
      // 1; for example, 3 dots in an area of 6 give 255 - 127 = 128.
      const int area = (bottom - top) * std::max(x0[i + 1] - x0[i], 1);
      const auto v = static_cast<std::uint32_t>(255 - count[i] * 255 / area);
      line[i] = 0xFF000000u | v << 16 | v << 8 | v;
    }
  }
}

}  // namespace

bool CNvPreview::RenderPrinted(const std::string& path, int previewWidth, int maxImageWidth, int sliderPosition,
                               int method, PreviewBitmap& out) {
  out = PreviewBitmap();
  FileStamp stamp;
  if (!StampOrForget(path, stamp)) return false;
  // The kept picture is reused only for the same file state and the same paper width.
  const bool same = m_paper && stamp == m_paperStamp && maxImageWidth == m_paperWidth;
  if (!same) {
    m_paper.reset();
    ++m_decodes;
    CTRVImage image;
    if (!image.LoadScaled(path.c_str(), maxImageWidth) || !image.IsValid()) return false;
    auto kept = std::make_shared<CxImage>();
    // The decoded picture belongs to the local CTRVImage, so it is copied into a shared one before
    // the CTRVImage goes out of scope.
    if (!kept->CopyFrom(*image.GetPicture())) return false;
    m_paper = std::move(kept);
    m_paperStamp = stamp;
    m_paperWidth = maxImageWidth;
  }
  // The download's steps on a copy: brightness, then the conversion and the
  // packing (the picture is at the paper width already, so nothing scales).
  CPosImageFacade facade;
  if (!facade.LoadPicture(*m_paper)) return false;
  // The slider runs from 0 to 100 and is mapped onto 0 to 255; a position of 50 gives 127.
  facade.SetBrightness(sliderPosition * 255 / 100);
  const int target = maxImageWidth > 0 ? std::min(facade.GetWidth(), maxImageWidth) : facade.GetWidth();
  facade.CreateNVImage("  ", target, method);
  // Anything shorter than the 18-byte header has no raster to draw.
  if (facade.GetLength() < 18) return false;
  const std::uint8_t* command = facade.GetBytes();
  // Bytes 13 and 14 are read as the row width in dots, little-endian; divided by 8, that is the
  // bytes per raster row. Bytes 15 and 16 give the number of rows.
  const int r = (command[13] | command[14] << 8) / 8;
  const int height = command[15] | command[16] << 8;
  const int width = facade.GetWidth();
  DrawDots(command + 18, r, width, height, PreviewDisplaySize(previewWidth, width, height, maxImageWidth), out);
  return true;
}

bool CNvPreview::Decode(const std::string& path, int previewWidth, int maxImageWidth) {
  ++m_decodes;
  // A picture wider than both the preview and the paper is read scaled to
  // the wider of the two, so that a very large one is never held whole.
  CTRVImage image;
  if (!image.LoadScaled(path.c_str(), std::max(previewWidth, maxImageWidth)) || !image.IsValid()) return false;
  const CxImage& picture = *image.GetPicture();
  const int bw = picture.GetWidth();
  const int bh = picture.GetHeight();
  const PreviewSize size = PreviewDisplaySize(previewWidth, bw, bh, maxImageWidth);
  m_scaled.width = size.width;
  m_scaled.height = size.height;
  m_scaled.pixels.assign(static_cast<std::size_t>(size.width) * size.height, 0xFFFFFFFFu);
  std::uint32_t* out = m_scaled.pixels.data();
  for (int y = 0; y < size.height; ++y) {
    // Each preview pixel is sampled nearest-neighbour from the decoded picture, and its reserved
    // channel is used as the opacity for blending over white.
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
  FileStamp stamp;
  if (!StampOrForget(path, stamp)) return false;
  const bool same = m_kept && stamp == m_stamp && previewWidth == m_previewWidth && maxImageWidth == m_maxImageWidth;
  if (!same) {
    // The old picture is dropped before decoding, so a failed decode leaves nothing kept.
    Forget();
    if (!Decode(path, previewWidth, maxImageWidth)) {
      Forget();
      return false;
    }
    m_stamp = stamp;
    m_previewWidth = previewWidth;
    m_maxImageWidth = maxImageWidth;
    m_kept = true;
  }

  // The slider adds up to 255 to every channel, capped at 255; at 40, 102 is added, so a channel
  // of 200 becomes 255.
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
