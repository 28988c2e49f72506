#pragma once
#include <cstdint>
#include <memory>

// One palette or colour entry: blue, green, red as in the picture files.
struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
};

// Gray of a colour by the luminance weights of the gray conversion.
inline int GrayOf(int red, int green, int blue) {
  return (306 * red + 601 * green + 117 * blue) >> 10;
}

// Gray of a colour laid over white paper by its alpha (255 opaque).
inline int GrayOverWhite(int red, int green, int blue, int alpha) {
  auto over = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
  return GrayOf(over(red), over(green), over(blue));
}

// The raster picture: 1, 4 or 8 bits per pixel with a palette, or 24-bit
// colour, with an optional alpha plane (0 transparent, 255 opaque).
// Rows are held top-down: row 0 is the top row of the picture as seen in its
// file. Palette pixels are held one index per byte whatever their depth, so
// every operation walks plain byte rows; colour pixels are blue, green, red.
class CxImage {
 public:
  // Pictures held larger than this are refused, so that a hostile file
  // cannot ask for an unbounded allocation. A side may be as long as the
  // printer's NV area has bytes, so that a picture too tall for it is
  // refused for its size, not as unreadable.
  static constexpr int kMaxSide = 262144;
  static constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
  // Pictures read only to be scaled down on the way (see CTRVImage::LoadScaled)
  // are held at their scaled size, so their files may describe more pixels.
  static constexpr int kMaxSourceSide = kMaxSide;
  static constexpr std::int64_t kMaxSourcePixels = 512LL * 1024 * 1024;

  enum ColorType { ColorTypePalette = 1, ColorTypeColor = 2, ColorTypeAlpha = 4 };

  CxImage() = default;
  ~CxImage() = default;
  CxImage(const CxImage&) = delete;
  CxImage& operator=(const CxImage&) = delete;
  CxImage(CxImage&&) noexcept = default;
  CxImage& operator=(CxImage&&) noexcept = default;

  // Allocates a picture of zero pixels (palette depths get a zeroed palette of
  // 2^bpp entries). False for a bad size or depth, or when memory runs out;
  // the picture is then empty.
  [[nodiscard]] bool Create(int width, int height, int bpp);
  void Destroy();
  bool IsValid() const { return pixels_ != nullptr; }

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBpp() const { return bpp_; }
  int BytesPerPixel() const { return bpp_ == 24 ? 3 : 1; }
  std::int64_t RowBytes() const { return static_cast<std::int64_t>(width_) * BytesPerPixel(); }
  std::uint8_t* Row(int y) { return pixels_.get() + y * RowBytes(); }
  const std::uint8_t* Row(int y) const { return pixels_.get() + y * RowBytes(); }

  // Palette (empty for 24-bit pictures).
  int GetPaletteSize() const { return paletteSize_; }
  RgbQuad* GetPalette() { return palette_; }
  const RgbQuad* GetPalette() const { return palette_; }
  void SetPaletteEntry(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void SetGrayPalette();
  void SetBlackWhitePalette();

  // Alpha plane, one byte per pixel, rows as the pixels.
  bool HasAlpha() const { return alpha_ != nullptr; }
  bool AlphaCreate();  // opaque; false when memory runs out
  void AlphaDelete() { alpha_.reset(); }
  std::uint8_t* AlphaRow(int y) { return alpha_.get() + static_cast<std::int64_t>(y) * width_; }
  const std::uint8_t* AlphaRow(int y) const { return alpha_.get() + static_cast<std::int64_t>(y) * width_; }
  // Hands the alpha plane to another picture of the same size.
  std::unique_ptr<std::uint8_t[]> TakeAlpha() { return std::move(alpha_); }
  void GiveAlpha(std::unique_ptr<std::uint8_t[]> alpha) { alpha_ = std::move(alpha); }

  // Colour of pixel (x, y): the palette entry of its index, or its stored
  // colour; reserved carries the alpha byte (255 without an alpha plane).
  RgbQuad GetPixelColor(int x, int y) const;
  int GetColorType() const;
  // A palette picture whose every entry i is (i, i, i).
  bool IsGrayScale() const;

  // Gives palette pixels another depth (1, 4 or 8) without touching their
  // indexes, which must fit the new depth; the palette grows or shrinks.
  bool SetPaletteDepth(int bpp);

  // Reverses the row order, alpha included (for bottom-up files).
  void FlipVertical();

  // Darkest gray (GrayOverWhite) of the picture's pixels; 256 when it has
  // none.
  int MinGray() const;
  // Darkest gray (GrayOverWhite) of the rows a RowSampler left out while it
  // scaled the picture down; 256 when it left none out.
  int DroppedMinGray() const { return droppedMinGray_; }
  void NoteDroppedGray(int gray) { droppedMinGray_ = gray < droppedMinGray_ ? gray : droppedMinGray_; }

  // Makes this picture a copy of other; false when memory runs out.
  [[nodiscard]] bool CopyFrom(const CxImage& other);

 private:
  int width_ = 0;
  int height_ = 0;
  int bpp_ = 0;
  int paletteSize_ = 0;
  int droppedMinGray_ = 256;
  RgbQuad palette_[256] = {};
  std::unique_ptr<std::uint8_t[]> pixels_;
  std::unique_ptr<std::uint8_t[]> alpha_;
};
