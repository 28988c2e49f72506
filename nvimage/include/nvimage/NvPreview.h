#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CxImage;

// Size a picture is shown at in the NV preview.
struct PreviewSize {
  int width = 0;
  int height = 0;
};

// A picture narrower than the preview is shown at its share of the paper
// width (maxImageWidth dots fill the preview); a wider one fills the width.
// The height keeps the picture's proportions.
PreviewSize PreviewDisplaySize(int previewWidth, int pictureWidth, int pictureHeight, int maxImageWidth);

// Rows top-down, one 0xFFRRGGBB word per pixel.
struct PreviewBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The picture of the NV preview: decoded as it is in its file, scaled to the
// preview by plain copy (nearest pixel), transparent parts over the white of
// the preview, then brightened by the slider. The scaled picture is kept
// while the file's size and modification time and the preview's width stay
// the same, so that moving the slider does not decode the file again; the
// result is the same as from a fresh decode. Not locked; one thread.
class CNvPreview {
 public:
  // Renders the picture at path for a preview previewWidth wide on a
  // printer of maxImageWidth dots at slider position 0..100 (every colour
  // channel gains position x 255 / 100, up to 255). False, with out empty,
  // when the file cannot be read or decoded.
  bool Render(const std::string& path, int previewWidth, int maxImageWidth, int sliderPosition, PreviewBitmap& out);
  // The picture as the printer will print it: read and scaled to the paper
  // width as a download reads it (kept while the file and the width stay),
  // brightened by the slider as a download is, and converted, given its
  // black/white limit and packed into dots by the download's own code with
  // the dithering method (negative: none). The dots are drawn at their share
  // of the preview as PreviewDisplaySize says; where the preview is smaller
  // than the raster each pixel shows how much of its area the dots cover
  // (black: all of it). False, with out empty, when the file cannot be read.
  bool RenderPrinted(const std::string& path, int previewWidth, int maxImageWidth, int sliderPosition, int method,
                     PreviewBitmap& out);
  // Lets the kept pictures go.
  void Forget();
  // Decodes made so far.
  int DecodeCount() const { return m_decodes; }

 private:
  // A file as a kept picture was made from it: its path, size and
  // modification time.
  struct FileStamp {
    std::string path;
    std::uintmax_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  // The stamp of the file at path now; when the file cannot be looked at,
  // the kept pictures are let go and the result is false.
  bool StampOrForget(const std::string& path, FileStamp& stamp);
  bool Decode(const std::string& path, int previewWidth, int maxImageWidth);

  // What the kept picture was made from.
  FileStamp m_stamp;
  int m_previewWidth = 0;
  int m_maxImageWidth = 0;
  bool m_kept = false;
  PreviewBitmap m_scaled;
  int m_decodes = 0;

  // The picture at the paper width, for RenderPrinted, and what it was made from.
  std::shared_ptr<CxImage> m_paper;
  FileStamp m_paperStamp;
  int m_paperWidth = 0;
};
