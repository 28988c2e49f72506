#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

// jpeglib.h needs size_t and FILE declared before it, and jerror.h the
// library's configuration that jpeglib.h brings.
#include <jpeglib.h>
// after jpeglib.h
#include <jerror.h>

#include "ImageDecoders.h"

// JPEG through libjpeg: gray files become 8-bit gray pictures, everything
// else 24-bit colour (CMYK as stored by common editors, inverted).
namespace {

constexpr const char* kOp = "DecodeJpeg";

struct ErrorJump {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool damaged;               // a warning said the data is cut short or corrupt
  char why[JMSG_LENGTH_MAX];  // the library's text for the error or that warning
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*err->base.format_message)(cinfo, err->why);
  std::longjmp(err->jump, 1);
}

// libjpeg only warns when the data ends early (it then decodes gray) or is
// corrupt (it decodes what it can). Those warnings make the picture wrong, so
// they refuse it. Warnings about labels (JFIF revision, colour transform
// code, ICC marker) and stray bytes between segments leave the pixels whole.
bool IsDamage(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(D_ARITH_CODING_SUPPORTED)  // as jerror.h declares it
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void NoteMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<ErrorJump*>(cinfo->err);
  ++err->base.num_warnings;
  if (!err->damaged && IsDamage(err->base.msg_code)) {
    err->damaged = true;
    (*err->base.format_message)(cinfo, err->why);
  }
}

// Huffman-coded data spends at least one bit on every 8 x 8 block of every
// component (sequential and progressive alike), so the size that a header
// claims can be checked against the file before anything large is
// allocated. Arithmetic coding has no such floor.
bool DataCanHold(const jpeg_decompress_struct& cinfo, std::size_t size) {
  if (cinfo.arith_code) return true;
  std::uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    blocks += static_cast<std::uint64_t>(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
  }
  return blocks <= static_cast<std::uint64_t>(size) * 8;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  err.damaged = false;
  err.why[0] = '\0';
  std::unique_ptr<std::uint8_t[]> cmykRow;
  RowSampler sampler;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.emit_message = NoteMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    image.Destroy();
    return IMAGE_REFUSED(kOp, "%s", err.why);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!SourceSizeAllowed(cinfo.image_width, cinfo.image_height, maxWidth)) {
    jpeg_destroy_decompress(&cinfo);
    return IMAGE_REFUSED(kOp, "picture size %u x %u", cinfo.image_width, cinfo.image_height);
  }
  if (!DataCanHold(cinfo, size)) {
    jpeg_destroy_decompress(&cinfo);
    return IMAGE_REFUSED(kOp, "header claims %u x %u pixels, more than %u bytes can hold", cinfo.image_width,
                         cinfo.image_height, size);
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
  if (!sampler.Begin(image, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), gray ? 8 : 24,
                     false, maxWidth)) {
    jpeg_destroy_decompress(&cinfo);
    return IMAGE_REFUSED(kOp, "no memory for %u x %u", cinfo.output_width, cinfo.output_height);
  }
  if (gray) image.SetGrayPalette();
  if (cmyk) {
    cmykRow.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(cinfo.output_width) * 4]);
    if (!cmykRow) {
      jpeg_destroy_decompress(&cinfo);
      image.Destroy();
      return IMAGE_REFUSED(kOp, "no memory for a row");
    }
  }
  // Decoding stops at the first sign of damage; the rest would be guesswork.
  while (cinfo.output_scanline < cinfo.output_height && !err.damaged) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW row = cmyk ? cmykRow.get() : sampler.Row(y);
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) {
      std::uint8_t* dst = sampler.Row(y);
      for (unsigned x = 0; x < cinfo.output_width; ++x) {
        const unsigned k = row[4 * x + 3];
        dst[3 * x + 2] = static_cast<std::uint8_t>(row[4 * x] * k / 255);
        dst[3 * x + 1] = static_cast<std::uint8_t>(row[4 * x + 1] * k / 255);
        dst[3 * x + 0] = static_cast<std::uint8_t>(row[4 * x + 2] * k / 255);
      }
    }
    if (!err.damaged) sampler.Commit(y);
  }
  if (!err.damaged) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (err.damaged) {
    image.Destroy();
    return IMAGE_REFUSED(kOp, "data cut short or corrupt: %s", err.why);
  }
  return true;
}
