#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/TraceLog.h"
#include "nvimage/xImage.h"

// Writes the trace line that says why a decoder refused a file; the
// expression is false, so that a decoder can return it.
#define IMAGE_REFUSED(decoder, ...) (TRV_ERROR(kTraceGeneral, (decoder), __VA_ARGS__), false)

// Picture file formats recognised from the first bytes of a file.
enum class ImageFormat { Unknown, Bmp, Png, Jpeg, Gif, Tiff, Jp2, J2k, Pnm, Mng };

ImageFormat SniffImageFormat(const std::uint8_t* data, std::size_t size);

// Each decoder reads a whole file held in memory into a top-down picture.
// False (and an empty picture) for a malformed, truncated, corrupt or
// oversized file, with a trace line saying why. A file whose header claims
// more pixels than its data can hold is refused before the picture is
// allocated, wherever the format lets that be known.
// Each reads its rows (or bands of rows, tiles, interlace passes, or
// canvas rows) through a RowSampler and keeps only what scaling to
// maxWidth columns keeps (maxWidth <= 0: all of it).
// A big-endian 32-bit value (PNG, MNG and JP2 chunk lengths and types).
inline std::uint32_t ReadBe32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

bool DecodeBmp(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);
bool DecodePng(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);
bool DecodeGif(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);
bool DecodeTiff(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);
bool DecodePnm(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);
bool DecodeJpeg2000(const std::uint8_t* data, std::size_t size, bool codestream, CxImage& image, int maxWidth = 0);
bool DecodeMng(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);
// The PNG image of a simple MNG, given as its chunks from IHDR to IEND, held
// as the MNG decoder's canvas would hold it.
bool DecodePngInMng(const std::uint8_t* chunks, std::size_t size, CxImage& image, int maxWidth = 0);

// Recognises the format and runs its decoder; maxWidth as above.
bool DecodeImage(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth = 0);

// True when a picture of this size may be allocated (see CxImage limits).
bool ImageSizeAllowed(std::int64_t width, std::int64_t height);
// True when a file may describe a picture of this size: held whole, the
// picture must fit the held limits; scaled down to maxWidth columns on the
// way, the source limits apply to the file and the held ones to the result.
bool SourceSizeAllowed(std::int64_t width, std::int64_t height, int maxWidth);

// Takes a picture row by row, in any row order, and keeps the pixels that
// nearest-neighbour scaling to maxWidth columns picks, exactly as
// CTRVImage::Resize picks them; a picture no wider than maxWidth (or
// maxWidth <= 0) is kept whole. Write source row y at Row(y) (and its alpha
// at AlphaRow(y)), then Commit(y).
class RowSampler {
 public:
  // Allocates the kept picture (and its alpha plane); false when the size
  // is not allowed or memory runs out.
  [[nodiscard]] bool Begin(CxImage& image, int width, int height, int bpp, bool alpha, int maxWidth);
  std::uint8_t* Row(int y);
  std::uint8_t* AlphaRow(int y);
  void Commit(int y);
  // True when the kept picture is smaller than the source.
  bool Scaled() const { return scaled_; }
  // True when some kept row is taken from source row y.
  bool Kept(int y) const;
  // Scaled only: Row(y) holds count pixels of source row y, pixel i being
  // source column first + i * step (an interlace pass or a tile's part of
  // the row).
  void CommitPart(int y, int first, int step, int count);

 private:
  CxImage* image_ = nullptr;
  bool scaled_ = false;
  int width_ = 0;
  int bytes_ = 1;
  std::vector<int> column_;  // source column of each kept column
  std::vector<int> rowOf_;   // source row of each kept row, never decreasing
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> alpha_;

  void NoteGrays(int count);
};
