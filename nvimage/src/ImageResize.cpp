/*
 * Scales the held picture to a given width by nearest-neighbour sampling and keeps the height in
 * proportion. A column table maps each new column to its source column once. Each new row then
 * copies the source row at the same fraction of the height, for pixels and alpha alike. The held
 * picture and its recorded size change only after the new picture is fully built, so an allocation
 * failure leaves everything as it was.
 */
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "nvimage/TRVImage.h"

void CTRVImage::Resize(int targetWidth) {
  if (!IsValid() || targetWidth <= 0) return;
  const CxImage& src = *m_picture;
  const int width = src.GetWidth();
  const int height = src.GetHeight();
  const double ratio = static_cast<double>(targetWidth) / static_cast<double>(width);
  int newHeight = static_cast<int>(static_cast<double>(height) * ratio);
  int newWidth = static_cast<int>(ratio * static_cast<double>(width));
  // newWidth is targetWidth give or take float rounding; when it equals the current width the
  // picture is left untouched.
  if (newWidth == width) return;
  // A picture far wider than high would lose its last row; keep at least one.
  newHeight = std::max(newHeight, 1);
  newWidth = std::max(newWidth, 1);

  auto dst = std::unique_ptr<CxImage>(new (std::nothrow) CxImage);
  if (!dst || !dst->Create(newWidth, newHeight, src.GetBpp())) return;
  if (src.HasAlpha() && !dst->AlphaCreate()) return;
  for (int i = 0; i < src.GetPaletteSize(); ++i) dst->GetPalette()[i] = src.GetPalette()[i];

  const float sx = static_cast<float>(width) / static_cast<float>(newWidth);
  const float sy = static_cast<float>(height) / static_cast<float>(newHeight);
  std::vector<int> column(static_cast<std::size_t>(newWidth));
  for (int x = 0; x < newWidth; ++x) {
    const float fx = static_cast<float>(x) * sx;
    // Example: 10 columns to 4 gives sx 2.5 and source columns 0, 2, 5, 7; the min keeps a
    // rounded-up product inside the row.
    column[x] = std::min(static_cast<int>(fx), width - 1);
  }
  const int bytes = src.BytesPerPixel();
  for (int y = 0; y < newHeight; ++y) {
    const float fy = static_cast<float>(y) * sy;
    // Rows follow the same rule as columns, so a kept row is always a whole source row.
    const int sy0 = std::min(static_cast<int>(fy), height - 1);
    const std::uint8_t* s = src.Row(sy0);
    std::uint8_t* d = dst->Row(y);
    if (bytes == 3) {
      for (int x = 0; x < newWidth; ++x) {
        const std::uint8_t* p = s + 3 * column[x];
        d[3 * x] = p[0];
        d[3 * x + 1] = p[1];
        d[3 * x + 2] = p[2];
      }
    } else {
      for (int x = 0; x < newWidth; ++x) d[x] = s[column[x]];
    }
    if (src.HasAlpha()) {
      const std::uint8_t* sa = src.AlphaRow(sy0);
      std::uint8_t* da = dst->AlphaRow(y);
      for (int x = 0; x < newWidth; ++x) da[x] = sa[column[x]];
    }
  }
  // Whether the picture has dark parts is asked of all of it, as after a
  // scaled read: a thin stroke may fall between the columns and rows kept.
  if (m_sourceMinGray > 0) m_sourceMinGray = std::min(m_sourceMinGray, src.MinGray() - m_brightness);
  m_picture = std::move(dst);
  m_width = newWidth;
  m_height = newHeight;
}
