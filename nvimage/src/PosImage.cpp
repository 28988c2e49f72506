/*
 * Converts the held picture into the printer's NV image command: an 18-byte header followed by a
 * raster with one bit per dot. Rows are padded to whole bytes, and the leftmost dot is the high
 * bit. CreateNVImage flattens transparency, converts the picture with the chosen method, picks a
 * threshold, and builds the command. It also notes when a picture that had dark pixels yielded no
 * dots at all. The command is appended to the byte buffer, which the destructor clears.
 */
#include "nvimage/PosImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "nvimage/PosImageFacade.h"
#include "platform/SecureWipe.h"

CPosImage::~CPosImage() {
  Buffer().Clear();
}
CPosImageFacade::~CPosImageFacade() = default;

namespace {

bool ColourIsDot(const RgbQuad& c, bool hasAlpha, int t) {
  // A colour is a dot when any channel falls below t; a fully transparent one never is.
  if (!hasAlpha) return c.red < t || c.green < t || c.blue < t;
  if (c.reserved == 0) return false;
  // Partly transparent colours are darkened by their opacity first.
  const float f = static_cast<float>(c.reserved) / 255.0f;
  // Example: red 200 at opacity 128 is compared as 100.
  return static_cast<int>(f * static_cast<float>(c.red)) < t || static_cast<int>(f * static_cast<float>(c.green)) < t ||
         static_cast<int>(f * static_cast<float>(c.blue)) < t;
}

}  // namespace

bool CPosImage::PixelIsDot(int x, int y, int threshold) const {
  if (!IsValid()) return false;
  return ColourIsDot(m_picture->GetPixelColor(x, y), m_picture->HasAlpha(), threshold);
}

void CPosImage::CreateNVImage(const char* keyCode, int targetWidth, int method) {
  m_lostEveryDot = false;
  // Transparent parts are paper: read as the colour they carry (black, as
  // most programs export them) a logo would print as a black block or, by
  // its one gray level, blank.
  FlattenAlpha();
  const bool dark = HasDarkPixel();
  if (!Convert(targetWidth, method)) return;
  int threshold;
  if (m_picture->HasAlpha()) {
    threshold = static_cast<std::uint8_t>(ComputeDotThreshold());  // -1 becomes 255
  } else {
    // With threshold 0 no channel can fall below it, so nothing is a dot; with 1, only channels at
    // 0 are dots.
    threshold = BinarizeAdaptive(64, 0.5) ? 1 : 0;
  }
  // The earlier length marks where this command begins, so only its raster is checked afterwards.
  const int before = GetLength();
  CreateGS8LNVImageData(keyCode, threshold);
  if (dark && GetLength() > before + 18) {
    m_lostEveryDot =
        std::all_of(GetBytes() + before + 18, GetBytes() + GetLength(), [](std::uint8_t b) { return b == 0; });
  }
}

void CPosImage::CreateGS8LNVImageData(const char* keyCode, int threshold) {
  if (!IsValid()) return;
  const CxImage& img = *m_picture;
  const int width = img.GetWidth();
  const int height = img.GetHeight();
  // Bytes per row, rounded up: a width of 10 takes 2 bytes. The plane size is computed in 64 bits.
  const int r = (width + 7) / 8;
  const std::int64_t planeBytes = static_cast<std::int64_t>(r) * height;
  // The whole command is built in one buffer and appended at once; the
  // buffer is wiped before it is released.
  std::vector<std::uint8_t> command(static_cast<std::size_t>(18 + planeBytes), 0);
  std::uint8_t* plane = command.data() + 18;

  // Palette pictures without alpha decide once per palette entry.
  const bool alpha = img.HasAlpha();
  bool entryDot[256] = {};
  if (img.GetBpp() != 24 && !alpha) {
    for (int i = 0; i < img.GetPaletteSize(); ++i) entryDot[i] = ColourIsDot(img.GetPalette()[i], false, threshold);
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = plane + static_cast<std::int64_t>(y) * r;
    const std::uint8_t* row = img.Row(y);
    for (int x = 0; x < width; ++x) {
      // Palette pictures look up the decision made for their palette index; the others test each
      // pixel's colour.
      const bool dot = (img.GetBpp() != 24 && !alpha) ? entryDot[row[x]] : PixelIsDot(x, y, threshold);
      // Example: x 10 sets mask 0x20 in byte 1.
      if (dot) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }

  // Only the first two characters of the key code go into the header, and any that are missing are
  // sent as 0.
  const std::size_t keyLength = keyCode ? std::strlen(keyCode) : 0;
  const auto p = static_cast<std::uint32_t>(planeBytes);
  // The width is sent in whole bytes times 8, so a width of 10 goes out as 16 dots.
  const int xDots = r * 8;
  const std::uint8_t header[18] = {0x1D,
                                   0x38,
                                   0x4C,
                                   static_cast<std::uint8_t>(p),
                                   static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16),
                                   static_cast<std::uint8_t>(p >> 24),
                                   0x30,
                                   0x43,
                                   0x34,
                                   static_cast<std::uint8_t>(keyLength >= 1 ? keyCode[0] : 0),
                                   static_cast<std::uint8_t>(keyLength >= 2 ? keyCode[1] : 0),
                                   0x01,
                                   static_cast<std::uint8_t>(xDots),
                                   static_cast<std::uint8_t>(xDots >> 8),
                                   static_cast<std::uint8_t>(height),
                                   static_cast<std::uint8_t>(height >> 8),
                                   0x31};
  std::memcpy(command.data(), header, sizeof header);
  Buffer().Append(command.data(), static_cast<int>(command.size()));
  platform::SecureZero(command.data(), command.size());
}
