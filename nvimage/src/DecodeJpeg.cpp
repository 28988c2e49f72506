#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "ImageDecoders.h"

// JPEG through libjpeg: gray files become 8-bit gray pictures, everything
// else 24-bit colour (CMYK as stored by common editors, inverted).
namespace {

struct ErrorJump {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}
void QuietMessage(j_common_ptr) {}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image) {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  std::unique_ptr<std::uint8_t[]> cmykRow;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.output_message = QuietMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    image.Destroy();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!ImageSizeAllowed(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  bool cmyk = false;
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_GRAYSCALE;
  } else if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    cinfo.out_color_space = JCS_CMYK;
    cmyk = true;
  } else {
    cinfo.out_color_space = JCS_EXT_BGR;
  }
  jpeg_start_decompress(&cinfo);
  const bool gray = cinfo.out_color_space == JCS_GRAYSCALE;
  if (!image.Create(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), gray ? 8 : 24)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (gray) image.SetGrayPalette();
  if (cmyk) {
    cmykRow.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(cinfo.output_width) * 4]);
    if (!cmykRow) {
      jpeg_destroy_decompress(&cinfo);
      image.Destroy();
      return false;
    }
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW row = cmyk ? cmykRow.get() : image.Row(y);
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) {
      std::uint8_t* dst = image.Row(y);
      for (unsigned x = 0; x < cinfo.output_width; ++x) {
        const unsigned k = row[4 * x + 3];
        dst[3 * x + 2] = static_cast<std::uint8_t>(row[4 * x] * k / 255);
        dst[3 * x + 1] = static_cast<std::uint8_t>(row[4 * x + 1] * k / 255);
        dst[3 * x + 0] = static_cast<std::uint8_t>(row[4 * x + 2] * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}
