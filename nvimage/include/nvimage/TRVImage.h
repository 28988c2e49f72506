#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "nvimage/xImage.h"

// A rectangle of a picture: columns left..right-1, rows top..bottom-1.
struct ImageRegion {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Dithering methods of Dither.
enum DitherMethod : int {
  DitherFloydSteinberg = 0,
  DitherOrdered = 1,
  DitherBurkes = 2,
  DitherStucki = 3,
  DitherJarvisJudiceNinke = 4,
  DitherSierra = 5,
  DitherStevensonArce = 6,
  DitherBayer = 7,
};

// A picture on its way to the printer: loads a file, then scales it to the
// paper width and turns it gray, dithered or black and white. Not locked;
// one thread at a time.
class CTRVImage {
 public:
  CTRVImage() = default;
  virtual ~CTRVImage();
  CTRVImage(const CTRVImage&) = delete;
  CTRVImage& operator=(const CTRVImage&) = delete;

  // Gray levels up to this one print as dots where nothing else decides:
  // the error diffusion turns a level white only above it.
  static constexpr int kDarkLevel = 128;
  // Files larger than this are refused before they are read.
  static constexpr std::int64_t kMaxFileBytes = 256LL * 1024 * 1024;
  // File name patterns of every format Load reads, for file choosers
  // ("*.bmp;*.png;..."); Load itself goes by the contents, not the name.
  static const char* const kFilePatterns;

  // Decodes the file, recognised by its contents. complete = false means the
  // path is relative to the program's folder. False when the file is
  // missing, unreadable, of no known format, malformed or too large; the
  // picture is then gone and width and height keep their values.
  [[nodiscard]] bool Load(const char* path, bool complete);
  // The same for a file already in memory.
  [[nodiscard]] bool LoadFromMemory(const std::uint8_t* data, std::size_t size);
  // Load, then Resize to maxWidth when the picture is wider: the same
  // picture, but a wide file of any format is scaled while it is decoded and
  // never held whole (the images of an MNG other than one PNG-coded image
  // are, by its library, at the file's own depth), so files far larger than
  // a picture may be held are read.
  // maxWidth <= 0 is plain Load.
  [[nodiscard]] bool LoadScaled(const char* path, int maxWidth);
  // The same for a file already in memory.
  [[nodiscard]] bool LoadScaledFromMemory(const std::uint8_t* data, std::size_t size, int maxWidth);
  // Takes a copy of a picture in place of a loaded one; false (no picture)
  // when memory runs out.
  [[nodiscard]] bool LoadPicture(const CxImage& picture);

  // Lays the picture over white paper by its alpha plane and drops the
  // plane: transparent parts become white whatever colour they carry. A
  // picture without alpha is left as it is.
  void FlattenAlpha();
  // True when some pixel is dark enough to print: gray (luminance of its
  // colour, laid over white by its alpha) of 128 or less, the limit of the
  // error diffusion. Pixels that a scaled read or Resize left out count too
  // (their darkest gray, brightened since).
  bool HasDarkPixel() const;

  // Adds offset to every colour channel (palette entries for palette
  // pictures), clamped to 0..255; alpha is untouched.
  void SetBrightness(int offset);
  // Nearest-neighbour scaling to targetWidth columns, keeping the aspect
  // ratio; nothing happens when the width already matches.
  void Resize(int targetWidth);
  // 1-bit picture with palette {black, white} by method 0..7.
  void Dither(int method);
  // 8-bit gray picture with the gray ramp palette.
  void Grayscale();
  // Resize, then Dither when method >= 0 (above 7 means 7), then Grayscale
  // unless the picture is gray. False when there is no picture.
  [[nodiscard]] bool Convert(int targetWidth, int method);

  // Threshold of an 8-bit picture (whole, or a region); -1 for other depths
  // or an empty region.
  int ComputeGlobalThreshold() const;
  int ComputeGlobalThreshold(const ImageRegion& region) const;
  // The global threshold as a limit for dots (a level prints when below
  // it): a picture of one gray level of 128 or less gets that level + 1, so
  // that its pixels print, where the global threshold would print nothing.
  int ComputeDotThreshold() const;
  // Black and white by per-block thresholds blended with the global one and
  // interpolated between blocks. False (picture left gray) when a threshold
  // cannot be found.
  bool BinarizeAdaptive(int blockSize = 64, double globalWeight = 0.5);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  bool IsValid() const { return m_picture && m_picture->IsValid(); }
  CxImage* GetPicture() { return m_picture.get(); }
  const CxImage* GetPicture() const { return m_picture.get(); }

 protected:
  bool DecodeInto(const std::uint8_t* data, std::size_t size, int maxWidth);

  // Darkest gray of what a scaled read left out (256: nothing), and the
  // brightness added since, for HasDarkPixel.
  int m_sourceMinGray = 256;
  int m_brightness = 0;

  int m_width = 0;
  int m_height = 0;
  std::unique_ptr<CxImage> m_picture;
};
