#include <openjpeg.h>

#include <cstring>

#include "ImageDecoders.h"

// JPEG 2000 through OpenJPEG, as a JP2 file or a bare code stream. One
// component gives a gray picture, two gray with alpha, three or more colour
// (a fourth is alpha). Components must cover the whole picture.
namespace {

struct MemoryStream {
  const std::uint8_t* data;
  OPJ_UINT64 size;
  OPJ_UINT64 pos;
};

OPJ_SIZE_T ReadProc(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  OPJ_UINT64 take = n;
  if (take > s->size - s->pos) take = s->size - s->pos;
  std::memcpy(buf, s->data + s->pos, static_cast<std::size_t>(take));
  s->pos += take;
  return static_cast<OPJ_SIZE_T>(take);
}
OPJ_OFF_T SkipProc(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (n < 0 && static_cast<OPJ_UINT64>(-n) > s->pos) return -1;
  OPJ_UINT64 to = s->pos + static_cast<OPJ_UINT64>(n);
  if (to > s->size) to = s->size;
  const OPJ_OFF_T moved = static_cast<OPJ_OFF_T>(to) - static_cast<OPJ_OFF_T>(s->pos);
  s->pos = to;
  return moved;
}
OPJ_BOOL SeekProc(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (n < 0 || static_cast<OPJ_UINT64>(n) > s->size) return OPJ_FALSE;
  s->pos = static_cast<OPJ_UINT64>(n);
  return OPJ_TRUE;
}
void QuietMessage(const char*, void*) {}

std::uint8_t Sample(const opj_image_comp_t& c, std::size_t i) {
  std::int64_t v = c.data[i];
  if (c.sgnd) v += std::int64_t{1} << (c.prec - 1);
  if (c.prec > 8)
    v >>= (c.prec - 8);
  else if (c.prec < 8)
    v = v * 255 / ((std::int64_t{1} << c.prec) - 1);
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

bool Fill(const opj_image_t* img, CxImage& image) {
  if (img->numcomps < 1) return false;
  const std::int64_t w = static_cast<std::int64_t>(img->x1) - img->x0;
  const std::int64_t h = static_cast<std::int64_t>(img->y1) - img->y0;
  if (!ImageSizeAllowed(w, h)) return false;
  for (OPJ_UINT32 i = 0; i < img->numcomps; ++i) {
    const opj_image_comp_t& c = img->comps[i];
    if (!c.data || c.w != w || c.h != h || c.prec < 1 || c.prec > 31) return false;
  }
  const bool gray = img->numcomps < 3;
  const bool alpha = img->numcomps == 2 || img->numcomps >= 4;
  if (!image.Create(static_cast<int>(w), static_cast<int>(h), gray ? 8 : 24)) return false;
  if (alpha && !image.AlphaCreate()) return false;
  if (gray) image.SetGrayPalette();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = image.Row(y);
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (gray) {
        dst[x] = Sample(img->comps[0], i);
      } else {
        dst[3 * x + 2] = Sample(img->comps[0], i);
        dst[3 * x + 1] = Sample(img->comps[1], i);
        dst[3 * x + 0] = Sample(img->comps[2], i);
      }
      if (alpha) image.AlphaRow(y)[x] = Sample(img->comps[gray ? 1 : 3], i);
    }
  }
  return true;
}

}  // namespace

bool DecodeJpeg2000(const std::uint8_t* data, std::size_t size, bool codestream, CxImage& image) {
  MemoryStream source{data, size, 0};
  opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
  if (!stream) return false;
  opj_stream_set_user_data(stream, &source, nullptr);
  opj_stream_set_user_data_length(stream, size);
  opj_stream_set_read_function(stream, ReadProc);
  opj_stream_set_skip_function(stream, SkipProc);
  opj_stream_set_seek_function(stream, SeekProc);
  opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  opj_image_t* img = nullptr;
  bool ok = false;
  if (codec) {
    opj_set_info_handler(codec, QuietMessage, nullptr);
    opj_set_warning_handler(codec, QuietMessage, nullptr);
    opj_set_error_handler(codec, QuietMessage, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &img) && img &&
        ImageSizeAllowed(static_cast<std::int64_t>(img->x1) - img->x0, static_cast<std::int64_t>(img->y1) - img->y0) &&
        opj_decode(codec, stream, img) && opj_end_decompress(codec, stream)) {
      ok = Fill(img, image);
    }
  }
  if (img) opj_image_destroy(img);
  if (codec) opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  if (!ok) image.Destroy();
  return ok;
}
