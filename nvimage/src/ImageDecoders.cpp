/*
 * Recognises a picture format from its leading bytes and hands the data to that format's decoder;
 * it also gives decoders the size limits and RowSampler. A decoder calls Begin once, then for each
 * source row fills Row(y), and AlphaRow(y) if there is one, and calls Commit or CommitPart. When
 * the source is wider than maxWidth, these rows land in one scratch row and are picked
 * nearest-neighbour into a smaller picture, so each row must be committed before the next one is
 * written. Otherwise Row is the picture's own row.
 */
#include "ImageDecoders.h"

#include <algorithm>
#include <cstring>

namespace {
bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}
}  // namespace

// Both sides must be positive and within kMaxSide, and the area must be within kMaxPixels.
bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= CxImage::kMaxSide && height <= CxImage::kMaxSide &&
         width * height <= CxImage::kMaxPixels;
}

bool SourceSizeAllowed(std::int64_t width, std::int64_t height, int maxWidth) {
  // Only a source that will be shrunk to maxWidth may use the larger kMaxSource limits; one kept
  // at its size must fit the picture limits.
  if (maxWidth <= 0 || width <= maxWidth) return ImageSizeAllowed(width, height);
  return width > 0 && height > 0 && width <= CxImage::kMaxSourceSide && height <= CxImage::kMaxSourceSide &&
         width * height <= CxImage::kMaxSourcePixels;
}

bool RowSampler::Begin(CxImage& image, int width, int height, int bpp, bool alpha, int maxWidth) {
  image_ = &image;
  width_ = width;
  bytes_ = bpp == 24 ? 3 : 1;
  int keptWidth = width;
  int keptHeight = height;
  // For 4000 x 3000 with maxWidth 1000, the ratio 0.25 gives 1000 x 750; column x then picks
  // source column 4x and row y picks source row 4y.
  if (maxWidth > 0 && width > maxWidth) {
    // The sizes and picks of CTRVImage::Resize, in the same precisions.
    const double ratio = static_cast<double>(maxWidth) / static_cast<double>(width);
    keptHeight = std::max(static_cast<int>(static_cast<double>(height) * ratio), 1);
    keptWidth = std::max(static_cast<int>(ratio * static_cast<double>(width)), 1);
  }
  scaled_ = keptWidth != width;
  if (!scaled_) keptHeight = height;
  // On failure the picture is destroyed, so no half-built picture is left.
  if (!image.Create(keptWidth, keptHeight, bpp) || (alpha && !image.AlphaCreate())) {
    image.Destroy();
    return false;
  }
  if (!scaled_) return true;
  const float sx = static_cast<float>(width) / static_cast<float>(keptWidth);
  const float sy = static_cast<float>(height) / static_cast<float>(keptHeight);
  column_.resize(static_cast<std::size_t>(keptWidth));
  for (int x = 0; x < keptWidth; ++x) column_[x] = std::min(static_cast<int>(static_cast<float>(x) * sx), width - 1);
  rowOf_.resize(static_cast<std::size_t>(keptHeight));
  for (int y = 0; y < keptHeight; ++y) rowOf_[y] = std::min(static_cast<int>(static_cast<float>(y) * sy), height - 1);
  row_.assign(static_cast<std::size_t>(width) * bytes_, 0);
  // The alpha scratch starts opaque (255) and the colour scratch starts at 0.
  if (alpha) alpha_.assign(static_cast<std::size_t>(width), 255);
  return true;
}

// rowOf_ never decreases, so a binary search tells whether source row y feeds any kept row.
bool RowSampler::Kept(int y) const {
  return !scaled_ || std::binary_search(rowOf_.begin(), rowOf_.end(), y);
}

std::uint8_t* RowSampler::Row(int y) {
  return scaled_ ? row_.data() : image_->Row(y);
}

std::uint8_t* RowSampler::AlphaRow(int y) {
  if (!image_->HasAlpha()) return nullptr;
  return scaled_ ? alpha_.data() : image_->AlphaRow(y);
}

void RowSampler::NoteGrays(int count) {
  // Whether the picture had dark parts is asked of the whole picture, not of
  // what is kept (a thin stroke may fall between the picks).
  if (image_->DroppedMinGray() <= 0) return;
  const RgbQuad* palette = image_->GetPalette();
  for (int x = 0; x < count; ++x) {
    const int a = alpha_.empty() ? 255 : alpha_[x];
    int gray;
    if (bytes_ == 3) {
      const std::uint8_t* p = row_.data() + 3 * x;
      // The colour scratch is stored blue, green, red, so p[2] is red.
      gray = GrayOverWhite(p[2], p[1], p[0], a);
    } else {
      // Eight-bit rows hold palette indices.
      const RgbQuad& c = palette[row_[x]];
      gray = GrayOverWhite(c.red, c.green, c.blue, a);
    }
    image_->NoteDroppedGray(gray);
  }
}

void RowSampler::Commit(int y) {
  if (!scaled_) return;
  NoteGrays(width_);
  // A source row may be the pick of more than one kept row; each of them gets the same sampled
  // row.
  const auto first = std::lower_bound(rowOf_.begin(), rowOf_.end(), y);
  for (auto it = first; it != rowOf_.end() && *it == y; ++it) {
    const int keptY = static_cast<int>(it - rowOf_.begin());
    std::uint8_t* d = image_->Row(keptY);
    const int n = image_->GetWidth();
    if (bytes_ == 3) {
      for (int x = 0; x < n; ++x) std::memcpy(d + 3 * x, row_.data() + 3 * column_[x], 3);
    } else {
      for (int x = 0; x < n; ++x) d[x] = row_[column_[x]];
    }
    if (image_->HasAlpha()) {
      std::uint8_t* a = image_->AlphaRow(keptY);
      for (int x = 0; x < n; ++x) a[x] = alpha_[column_[x]];
    }
  }
}

// Handles a row that arrives in part: scratch slots 0..count-1 hold source columns first, first +
// step, and so on. With first 1, step 2 and count 3, the slots hold columns 1, 3 and 5. A kept
// column picking 3 takes slot 1, and one picking 4 is left untouched.
void RowSampler::CommitPart(int y, int first, int step, int count) {
  if (!scaled_ || count <= 0) return;
  // Only the count pixels that arrived are noted.
  NoteGrays(count);
  const auto kept = std::lower_bound(rowOf_.begin(), rowOf_.end(), y);
  for (auto it = kept; it != rowOf_.end() && *it == y; ++it) {
    const int keptY = static_cast<int>(it - rowOf_.begin());
    std::uint8_t* d = image_->Row(keptY);
    std::uint8_t* a = image_->HasAlpha() ? image_->AlphaRow(keptY) : nullptr;
    const int n = image_->GetWidth();
    for (int x = 0; x < n; ++x) {
      const int sx = column_[x] - first;
      if (sx < 0 || sx % step != 0 || sx / step >= count) continue;
      const int i = sx / step;
      if (bytes_ == 3) {
        std::memcpy(d + 3 * x, row_.data() + 3 * i, 3);
      } else {
        d[x] = row_[i];
      }
      if (a) a[x] = alpha_[i];
    }
  }
}

// Signatures are tried in order and the first match wins. BMP also needs at least 26 bytes, and
// PNM needs a P, a digit 1 to 6, then a blank or a comment mark.
ImageFormat SniffImageFormat(const std::uint8_t* data, std::size_t size) {
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
  if (StartsWith(data, size, "\x8aMNG\r\n\x1a\n", 8)) return ImageFormat::Mng;
  if (StartsWith(data, size, "\xff\xd8\xff", 3)) return ImageFormat::Jpeg;
  if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return ImageFormat::Gif;
  if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4)) return ImageFormat::Tiff;
  if (StartsWith(data, size, "\0\0\0\x0cjP  \r\n\x87\n", 12)) return ImageFormat::Jp2;
  if (StartsWith(data, size, "\xff\x4f\xff\x51", 4)) return ImageFormat::J2k;
  if (StartsWith(data, size, "BM", 2) && size >= 26) return ImageFormat::Bmp;
  if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
      (data[2] == ' ' || data[2] == '\n' || data[2] == '\r' || data[2] == '\t' || data[2] == '#')) {
    return ImageFormat::Pnm;
  }
  return ImageFormat::Unknown;
}

bool DecodeImage(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  // The picture is cleared first, so on any failure it is left empty.
  image.Destroy();
  bool ok = false;
  switch (SniffImageFormat(data, size)) {
    case ImageFormat::Bmp:
      ok = DecodeBmp(data, size, image, maxWidth);
      break;
    case ImageFormat::Png:
      ok = DecodePng(data, size, image, maxWidth);
      break;
    case ImageFormat::Jpeg:
      ok = DecodeJpeg(data, size, image, maxWidth);
      break;
    case ImageFormat::Gif:
      ok = DecodeGif(data, size, image, maxWidth);
      break;
    case ImageFormat::Tiff:
      ok = DecodeTiff(data, size, image, maxWidth);
      break;
    case ImageFormat::Jp2:
      // Both JPEG 2000 forms share one decoder and are told apart by the flag.
      ok = DecodeJpeg2000(data, size, false, image, maxWidth);
      break;
    case ImageFormat::J2k:
      ok = DecodeJpeg2000(data, size, true, image, maxWidth);
      break;
    case ImageFormat::Pnm:
      ok = DecodePnm(data, size, image, maxWidth);
      break;
    case ImageFormat::Mng:
      ok = DecodeMng(data, size, image, maxWidth);
      break;
    case ImageFormat::Unknown:
      // The refusal is only reported; ok stays false.
      IMAGE_REFUSED("DecodeImage", "not a picture format that can be read (%d bytes)", static_cast<std::int64_t>(size));
      break;
  }
  if (!ok) image.Destroy();
  return ok;
}
