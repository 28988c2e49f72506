#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ImageDecoders.h"

// JPEG 2000 through OpenJPEG, as a JP2 file or a bare code stream. One
// component gives a gray picture, two gray with alpha, three or more colour
// (a fourth is alpha). Components must cover the whole picture. The decoder
// runs strict, so that a code stream cut short fails instead of decoding
// what it has.
namespace {

constexpr const char* kOp = "DecodeJpeg2000";

// The first error OpenJPEG reported.
struct Errors {
  bool any = false;
  char text[200] = {};
};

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
void NoteError(const char* message, void* user) {
  auto* errors = static_cast<Errors*>(user);
  if (errors->any) return;
  errors->any = true;
  std::snprintf(errors->text, sizeof errors->text, "%s", message ? message : "");
  // OpenJPEG's texts end with a line feed.
  const std::size_t n = std::strlen(errors->text);
  if (n > 0 && errors->text[n - 1] == '\n') errors->text[n - 1] = '\0';
}

// Offset of the code stream: 0 for a bare one, the contents of the JP2
// file's code stream box otherwise; size when there is none.
std::size_t CodestreamStart(const std::uint8_t* data, std::size_t size, bool codestream) {
  if (codestream) return 0;
  for (std::uint64_t at = 0; at + 8 <= size;) {
    std::uint64_t length = ReadBe32(data + at);
    std::uint64_t header = 8;
    if (length == 1) {
      if (at + 16 > size) break;
      length = (static_cast<std::uint64_t>(ReadBe32(data + at + 8)) << 32) | ReadBe32(data + at + 12);
      header = 16;
    }
    if (std::memcmp(data + at + 4, "jp2c", 4) == 0) return static_cast<std::size_t>(at + header);
    if (length < header) break;  // 0 (to the end) or malformed: no code stream box follows
    at += length;
  }
  return size;
}

std::uint32_t U16(const std::uint8_t* p) {
  return (p[0] << 8) | p[1];
}

// Every tile has at least one tile-part, which takes at least a 12-byte SOT
// marker segment and a 2-byte SOD marker. The tile count that the size
// marker claims is checked against that before OpenJPEG reads the header,
// which sets up every tile (over 500 MB for a 706-byte file that claims
// 43712 tiles). Then the tile-parts are followed by their lengths from the
// first SOT marker: a tile-part running past the data, a tile without any,
// one whose tile-parts come out of order, or one with fewer than its
// tile-parts declare is refused (OpenJPEG would decode what is missing as
// blank, at the cost of the whole picture).
bool TilesAreWhole(const std::uint8_t* data, std::size_t size, bool codestream) {
  const std::size_t start = CodestreamStart(data, size, codestream);
  if (start > size || size - start < 40) return true;  // OpenJPEG reports what is missing
  const std::uint8_t* cs = data + start;
  const std::size_t n = size - start;
  if (cs[0] != 0xff || cs[1] != 0x4f || cs[2] != 0xff || cs[3] != 0x51) return true;
  const std::uint64_t width = ReadBe32(cs + 8);
  const std::uint64_t height = ReadBe32(cs + 12);
  const std::uint64_t tileWidth = ReadBe32(cs + 24);
  const std::uint64_t tileHeight = ReadBe32(cs + 28);
  const std::uint64_t tileLeft = ReadBe32(cs + 32);
  const std::uint64_t tileTop = ReadBe32(cs + 36);
  if (tileWidth == 0 || tileHeight == 0 || tileLeft >= width || tileTop >= height) return true;
  const std::uint64_t tiles =
      ((width - tileLeft + tileWidth - 1) / tileWidth) * ((height - tileTop + tileHeight - 1) / tileHeight);
  if (tiles * 14 > n) return IMAGE_REFUSED(kOp, "header claims %u tiles, more than %u bytes can hold", tiles, n);

  std::size_t at = 2;  // the main header's marker segments, up to the first SOT
  while (at + 4 <= n && !(cs[at] == 0xff && cs[at + 1] == 0x90)) {
    if (cs[at] != 0xff) return true;  // not a marker: OpenJPEG reports it
    at += 2 + U16(cs + at + 2);
  }
  // Per tile: the tile-parts met so far, and how many it has (0: not said).
  std::vector<std::uint32_t> met(static_cast<std::size_t>(tiles), 0);
  std::vector<std::uint32_t> declared(static_cast<std::size_t>(tiles), 0);
  while (at + 12 <= n && cs[at] == 0xff && cs[at + 1] == 0x90) {
    const std::uint32_t tile = U16(cs + at + 4);
    const std::uint64_t length = ReadBe32(cs + at + 6);
    const std::uint32_t part = cs[at + 10];
    if (tile >= tiles) return IMAGE_REFUSED(kOp, "tile-part of tile %u, of %u tiles", tile, tiles);
    if (part != met[tile]) {
      return IMAGE_REFUSED(kOp, "tile-part %u of tile %u follows %u of its parts", part, tile, met[tile]);
    }
    met[tile] = part + 1;
    if (cs[at + 11] != 0) declared[tile] = cs[at + 11];
    if (length == 0) break;  // the last tile-part runs to the end of the code stream
    if (length < 14 || length > n - at) return IMAGE_REFUSED(kOp, "tile-part at %u runs past the data", at);
    at += static_cast<std::size_t>(length);
  }
  for (std::uint64_t t = 0; t < tiles; ++t) {
    const std::size_t i = static_cast<std::size_t>(t);
    if (met[i] == 0) return IMAGE_REFUSED(kOp, "tile %u of %u missing", t, tiles);
    if (met[i] < declared[i]) {
      return IMAGE_REFUSED(kOp, "tile %u has %u of its %u tile-parts: packets missing", t, met[i], declared[i]);
    }
  }
  return true;
}

std::uint8_t Sample(const opj_image_comp_t& c, std::size_t i) {
  std::int64_t v = c.data[i];
  if (c.sgnd) v += std::int64_t{1} << (c.prec - 1);
  if (c.prec > 8)
    v >>= (c.prec - 8);
  else if (c.prec < 8)
    v = v * 255 / ((std::int64_t{1} << c.prec) - 1);
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Puts n pixels of the decoded components, from sample index first on,
// into a picture row (and its alpha row when there is one).
void PutPixels(const opj_image_t* img, std::size_t first, int n, std::uint8_t* dst, std::uint8_t* alpha) {
  const bool gray = img->numcomps < 3;
  for (int x = 0; x < n; ++x) {
    const std::size_t i = first + static_cast<std::size_t>(x);
    if (gray) {
      dst[x] = Sample(img->comps[0], i);
    } else {
      dst[3 * x + 2] = Sample(img->comps[0], i);
      dst[3 * x + 1] = Sample(img->comps[1], i);
      dst[3 * x + 0] = Sample(img->comps[2], i);
    }
    if (alpha) alpha[x] = Sample(img->comps[gray ? 1 : 3], i);
  }
}

// True when every component holds w x h samples of its own.
bool Covers(const opj_image_t* img, std::int64_t w, std::int64_t h) {
  for (OPJ_UINT32 i = 0; i < img->numcomps; ++i) {
    const opj_image_comp_t& c = img->comps[i];
    if (!c.data || c.w != w || c.h != h || c.prec < 1 || c.prec > 31) {
      return IMAGE_REFUSED(kOp, "component %u does not cover the picture", i);
    }
  }
  return true;
}

bool Fill(const opj_image_t* img, CxImage& image) {
  if (img->numcomps < 1) return IMAGE_REFUSED(kOp, "no components");
  const std::int64_t w = static_cast<std::int64_t>(img->x1) - img->x0;
  const std::int64_t h = static_cast<std::int64_t>(img->y1) - img->y0;
  if (!ImageSizeAllowed(w, h)) return IMAGE_REFUSED(kOp, "picture size %d x %d", w, h);
  if (!Covers(img, w, h)) return false;
  const bool gray = img->numcomps < 3;
  const bool alpha = img->numcomps == 2 || img->numcomps >= 4;
  if (!image.Create(static_cast<int>(w), static_cast<int>(h), gray ? 8 : 24) || (alpha && !image.AlphaCreate())) {
    return IMAGE_REFUSED(kOp, "no memory for %d x %d", w, h);
  }
  if (gray) image.SetGrayPalette();
  for (int y = 0; y < h; ++y) {
    PutPixels(img, static_cast<std::size_t>(y) * w, static_cast<int>(w), image.Row(y),
              alpha ? image.AlphaRow(y) : nullptr);
  }
  return true;
}

// Samples that OpenJPEG is let hold at once, over all its components: those
// of the largest picture that may be held, in four components (1 GiB as its
// 32-bit samples).
constexpr std::int64_t kMaxDecodedSamples = CxImage::kMaxPixels * 4;
// A single tile read scaled is decoded in parts of about this many samples,
constexpr std::int64_t kPartSamples = 4 * 1024 * 1024;
// but in no more parts than this.
constexpr int kMaxParts = 8;

bool SamplesAllowed(std::int64_t w, std::int64_t rows, OPJ_UINT32 comps) {
  return comps > 0 && w * rows <= kMaxDecodedSamples / comps;
}

// Rows of each part a single tile is decoded in (h: all at once). For every
// part OpenJPEG sets up the whole tile again and reads all its packets, and
// decodes again each code-block that the part's rows reach, at every
// resolution: at the lowest one a code-block spans its height << (number of
// resolutions - 1) picture rows. So a part is never shorter than that, nor
// than an eighth of the tile; what is decoded again then stays a bounded
// share of the tile, and the whole read grows with the tile once.
int PartRows(const opj_codestream_info_v2_t& info, int w, int h, OPJ_UINT32 comps) {
  std::int64_t rows = std::max<std::int64_t>(64, kPartSamples / (static_cast<std::int64_t>(w) * comps) / 64 * 64);
  rows = std::max<std::int64_t>(rows, (h + kMaxParts - 1) / kMaxParts);
  const opj_tccp_info_t* tccp = info.m_default_tile_info.tccp_info;
  for (OPJ_UINT32 c = 0; tccp != nullptr && c < info.nbcomps; ++c) {
    const std::uint32_t levels = tccp[c].numresolutions > 0 ? tccp[c].numresolutions - 1 : 0;
    const std::uint32_t shift = tccp[c].cblkh + levels;
    rows = std::max<std::int64_t>(rows, shift >= 31 ? h : std::int64_t{1} << shift);
  }
  return static_cast<int>(std::min<std::int64_t>(rows, h));
}

// A picture wider than maxWidth, read a part at a time and sampled as it
// comes: a single tile in parts of rows (OpenJPEG decodes an area of a tile
// again from the data it keeps), several tiles one tile at a time.
bool DecodeScaled(opj_codec_t* codec, opj_stream_t* stream, Errors& errors, opj_image_t* img, CxImage& image,
                  int maxWidth) {
  if (img->numcomps < 1) return IMAGE_REFUSED(kOp, "no components");
  for (OPJ_UINT32 i = 0; i < img->numcomps; ++i) {
    if (img->comps[i].dx != 1 || img->comps[i].dy != 1) {
      return IMAGE_REFUSED(kOp, "component %u does not cover the picture", i);
    }
  }
  const OPJ_UINT32 left = img->x0;
  const OPJ_UINT32 top = img->y0;
  const OPJ_UINT32 right = img->x1;
  const int w = static_cast<int>(img->x1 - img->x0);
  const int h = static_cast<int>(img->y1 - img->y0);
  const bool gray = img->numcomps < 3;
  const bool alpha = img->numcomps == 2 || img->numcomps >= 4;
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return IMAGE_REFUSED(kOp, "no memory");
  const OPJ_UINT32 tiles = info->tw * info->th;
  const int part = PartRows(*info, w, h, img->numcomps);
  const std::int64_t tileWidth = std::min<std::int64_t>(info->tdx, w);
  const std::int64_t tileHeight = std::min<std::int64_t>(info->tdy, h);
  opj_destroy_cstr_info(&info);
  if (tiles == 1 ? !SamplesAllowed(w, part, img->numcomps) : !SamplesAllowed(tileWidth, tileHeight, img->numcomps)) {
    return IMAGE_REFUSED(kOp, "%d x %d in %u components: too many samples to decode at once",
                         tiles == 1 ? w : tileWidth, tiles == 1 ? part : tileHeight, img->numcomps);
  }
  RowSampler sampler;
  if (!sampler.Begin(image, w, h, gray ? 8 : 24, alpha, maxWidth) || !sampler.Scaled()) {
    return IMAGE_REFUSED(kOp, "no memory for %d x %d", w, h);
  }
  if (gray) image.SetGrayPalette();
  if (tiles == 1) {
    for (int y0 = 0; y0 < h; y0 += part) {
      const int rows = std::min(part, h - y0);
      // A part that is the whole tile takes OpenJPEG's way for a whole
      // picture, which keeps no area apart.
      if ((rows < h && !opj_set_decode_area(codec, img, static_cast<OPJ_INT32>(left), static_cast<OPJ_INT32>(top + y0),
                                            static_cast<OPJ_INT32>(right), static_cast<OPJ_INT32>(top + y0 + rows))) ||
          !opj_decode(codec, stream, img)) {
        return IMAGE_REFUSED(kOp, "data cut short or corrupt: %s", errors.text);
      }
      if (!Covers(img, w, rows)) return false;
      for (int i = 0; i < rows; ++i) {
        PutPixels(img, static_cast<std::size_t>(i) * w, w, sampler.Row(y0 + i), sampler.AlphaRow(y0 + i));
        sampler.Commit(y0 + i);
      }
    }
    if (!opj_end_decompress(codec, stream)) return IMAGE_REFUSED(kOp, "data cut short or corrupt: %s", errors.text);
    return true;
  }
  for (OPJ_UINT32 t = 0; t < tiles; ++t) {
    if (!opj_get_decoded_tile(codec, stream, img, t)) {
      return IMAGE_REFUSED(kOp, "data cut short or corrupt: %s", errors.text);
    }
    const int tw = static_cast<int>(img->x1 - img->x0);
    const int th = static_cast<int>(img->y1 - img->y0);
    if (!Covers(img, tw, th)) return false;
    for (int i = 0; i < th; ++i) {
      const int y = static_cast<int>(img->y0 - top) + i;
      PutPixels(img, static_cast<std::size_t>(i) * tw, tw, sampler.Row(y), sampler.AlphaRow(y));
      sampler.CommitPart(y, static_cast<int>(img->x0 - left), 1, tw);
    }
  }
  return true;
}

// Reads the header and the picture through a codec set up on the stream;
// img receives OpenJPEG's picture, which the caller destroys.
bool Decode(opj_codec_t* codec, opj_stream_t* stream, Errors& errors, opj_image_t*& img, CxImage& image, int maxWidth) {
  opj_set_info_handler(codec, QuietMessage, nullptr);
  opj_set_warning_handler(codec, QuietMessage, nullptr);
  opj_set_error_handler(codec, NoteError, &errors);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec, &params) || !opj_decoder_set_strict_mode(codec, OPJ_TRUE) ||
      !opj_read_header(stream, codec, &img) || !img) {
    return IMAGE_REFUSED(kOp, "header: %s", errors.text);
  }
  const std::int64_t w = static_cast<std::int64_t>(img->x1) - img->x0;
  const std::int64_t h = static_cast<std::int64_t>(img->y1) - img->y0;
  if (!SourceSizeAllowed(w, h, maxWidth)) return IMAGE_REFUSED(kOp, "picture size %d x %d", w, h);
  if (maxWidth > 0 && w > maxWidth) return DecodeScaled(codec, stream, errors, img, image, maxWidth);
  if (!SamplesAllowed(w, h, img->numcomps)) {
    return IMAGE_REFUSED(kOp, "%d x %d in %u components: too many samples to decode at once", w, h, img->numcomps);
  }
  if (!opj_decode(codec, stream, img) || !opj_end_decompress(codec, stream)) {
    return IMAGE_REFUSED(kOp, "data cut short or corrupt: %s", errors.text);
  }
  return Fill(img, image);
}

}  // namespace

bool DecodeJpeg2000(const std::uint8_t* data, std::size_t size, bool codestream, CxImage& image, int maxWidth) {
  if (!TilesAreWhole(data, size, codestream)) return false;
  MemoryStream source{data, size, 0};
  opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
  if (!stream) return IMAGE_REFUSED(kOp, "no memory");
  opj_stream_set_user_data(stream, &source, nullptr);
  opj_stream_set_user_data_length(stream, size);
  opj_stream_set_read_function(stream, ReadProc);
  opj_stream_set_skip_function(stream, SkipProc);
  opj_stream_set_seek_function(stream, SeekProc);
  opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  opj_image_t* img = nullptr;
  Errors errors;
  const bool ok = codec ? Decode(codec, stream, errors, img, image, maxWidth) : IMAGE_REFUSED(kOp, "no memory");
  if (img) opj_image_destroy(img);
  if (codec) opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  if (!ok) image.Destroy();
  return ok;
}
