#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// libmng.h pulls in jpeglib.h, which needs size_t and FILE declared first.
#include <libmng.h>

#include "ImageDecoders.h"
#include "MngChunks.h"

// An MNG of one PNG-coded image, its most common form, is read by the PNG
// reader row by row, so that a picture scaled down on the way is never held
// whole. Every other MNG (and JNG) goes through libmng: the first frame that
// the library displays, drawn on an RGBA canvas; the alpha plane is kept
// when any pixel is not opaque. The library reads the whole file first and
// refuses one cut short or corrupt (chunk check sums, missing end chunk);
// only then is the canvas allocated. The library holds each image of the
// file whole at its own depth (its buffers are bounded below); a picture
// held whole gets a whole canvas, and one scaled down on the way gets canvas
// rows only for the source rows that the scaling keeps: the other rows are
// drawn into one scratch row, and only their darkest gray and whether they
// are transparent are remembered.
namespace {

constexpr const char* kOp = "DecodeMng";

// Canvas rows kept for a scaled picture may take at most what a whole
// canvas may.
constexpr std::int64_t kMaxKeptCanvasBytes = CxImage::kMaxPixels * 4;

struct MngReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  int maxWidth = 0;
  int width = 0;
  int height = 0;
  std::unique_ptr<std::uint8_t[]> canvas;  // whole: RGBA rows
  // Scaled: the sampler that says which rows are kept, their RGBA rows, the
  // scratch row with the source row drawn in it (-1: none), and for every
  // row left out its darkest gray over white and whether it is transparent
  // as last drawn.
  RowSampler* sampler = nullptr;
  std::vector<std::unique_ptr<std::uint8_t[]>> keptRows;
  std::vector<std::uint8_t> scratch;
  int scratchRow = -1;
  std::vector<std::uint8_t> rowMinGray;
  std::vector<std::uint8_t> rowTransparent;
  bool refused = false;
  char why[160] = {};  // the library's first error
};

MngReader* Reader(mng_handle h) {
  return static_cast<MngReader*>(mng_get_userdata(h));
}

// Frames inside the file may claim sizes of their own, and the library holds
// each image whole at its own depth: no single buffer may exceed what a gray
// picture of the largest source size needs (deeper pictures that large are
// refused).
mng_ptr MNG_DECL Allocate(mng_size_t n) {
  if (n > static_cast<mng_size_t>(CxImage::kMaxPixels) * 8) return MNG_NULL;
  return std::calloc(1, n);
}
void MNG_DECL Release(mng_ptr p, mng_size_t) {
  std::free(p);
}
mng_bool MNG_DECL OpenStream(mng_handle) {
  return MNG_TRUE;
}
mng_bool MNG_DECL CloseStream(mng_handle) {
  return MNG_TRUE;
}

mng_bool MNG_DECL ReadData(mng_handle h, mng_ptr buf, mng_uint32 len, mng_uint32p read) {
  MngReader* r = Reader(h);
  std::size_t take = len;
  if (take > r->size - r->pos) take = r->size - r->pos;
  std::memcpy(buf, r->data + r->pos, take);
  r->pos += take;
  *read = static_cast<mng_uint32>(take);
  return MNG_TRUE;
}

// Notes the canvas size; the canvas itself waits until the file has been
// read whole.
mng_bool MNG_DECL ProcessHeader(mng_handle h, mng_uint32 width, mng_uint32 height) {
  MngReader* r = Reader(h);
  if (!SourceSizeAllowed(width, height, r->maxWidth)) {
    std::snprintf(r->why, sizeof r->why, "picture size %u x %u", width, height);
    r->refused = true;
    return MNG_FALSE;
  }
  r->width = static_cast<int>(width);
  r->height = static_cast<int>(height);
  return mng_set_canvasstyle(h, MNG_CANVAS_RGBA8) == MNG_NOERROR ? MNG_TRUE : MNG_FALSE;
}

// Notes the darkest gray and the transparency of the row in the scratch row.
void FinishScratchRow(MngReader& r) {
  if (r.scratchRow < 0) return;
  int darkest = 255;
  bool transparent = false;
  const std::uint8_t* p = r.scratch.data();
  for (int x = 0; x < r.width; ++x, p += 4) {
    darkest = std::min(darkest, GrayOverWhite(p[0], p[1], p[2], p[3]));
    transparent = transparent || p[3] != 255;
  }
  r.rowMinGray[r.scratchRow] = static_cast<std::uint8_t>(darkest);
  r.rowTransparent[r.scratchRow] = transparent ? 1 : 0;
  r.scratchRow = -1;
}

// The library draws a frame row by row (its background first, then each
// image over it); a row is done when another is asked for.
mng_ptr MNG_DECL CanvasLine(mng_handle h, mng_uint32 line) {
  MngReader* r = Reader(h);
  if (line >= static_cast<mng_uint32>(r->height)) return MNG_NULL;
  const std::size_t rowBytes = static_cast<std::size_t>(r->width) * 4;
  if (r->canvas) return r->canvas.get() + line * rowBytes;
  if (!r->sampler) return MNG_NULL;
  FinishScratchRow(*r);
  if (r->sampler->Kept(static_cast<int>(line))) {
    std::unique_ptr<std::uint8_t[]>& row = r->keptRows[line];
    if (!row) row.reset(new (std::nothrow) std::uint8_t[rowBytes]());
    return row ? row.get() : MNG_NULL;
  }
  std::fill(r->scratch.begin(), r->scratch.end(), 0);
  r->scratchRow = static_cast<int>(line);
  return r->scratch.data();
}

mng_bool MNG_DECL Refresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) {
  return MNG_TRUE;
}
mng_uint32 MNG_DECL TickCount(mng_handle) {
  return 0;
}
// The first frame is complete when the library asks to wait for the next.
mng_bool MNG_DECL SetTimer(mng_handle, mng_uint32) {
  return MNG_TRUE;
}
mng_bool MNG_DECL NoteError(mng_handle h, mng_int32 code, mng_int8, mng_chunkid, mng_uint32, mng_int32, mng_int32,
                            mng_pchar text) {
  MngReader* r = Reader(h);
  if (r->why[0] == '\0') std::snprintf(r->why, sizeof r->why, "error %d %s", code, text ? text : "");
  return MNG_FALSE;
}

// Allocates the whole canvas, or the kept picture and the scaled canvas.
bool AllocateCanvas(MngReader& r, CxImage& image, RowSampler& sampler) {
  if (r.maxWidth <= 0 || r.width <= r.maxWidth) {
    const std::size_t n = static_cast<std::size_t>(r.width) * r.height * 4;
    r.canvas.reset(new (std::nothrow) std::uint8_t[n]);
    if (!r.canvas) return false;
    std::memset(r.canvas.get(), 0, n);
    return true;
  }
  if (!sampler.Begin(image, r.width, r.height, 24, true, r.maxWidth)) return false;
  if (static_cast<std::int64_t>(image.GetHeight()) * r.width * 4 > kMaxKeptCanvasBytes) return false;
  r.sampler = &sampler;
  r.keptRows.resize(static_cast<std::size_t>(r.height));
  r.scratch.assign(static_cast<std::size_t>(r.width) * 4, 0);
  // A row never drawn stays transparent.
  r.rowMinGray.assign(static_cast<std::size_t>(r.height), 255);
  r.rowTransparent.assign(static_cast<std::size_t>(r.height), 1);
  return true;
}

// Reads the whole file, then allocates the canvas and draws the first frame.
bool ReadAndDisplay(mng_handle h, MngReader& reader, CxImage& image, RowSampler& sampler) {
  const mng_retcode rc = mng_read(h);
  if (rc == MNG_NEEDMOREDATA) return IMAGE_REFUSED(kOp, "data cut short: the file ends before its end chunk");
  if (rc != MNG_NOERROR || reader.refused || reader.width == 0) {
    return IMAGE_REFUSED(kOp, "data cut short or corrupt (result %d): %s", rc, reader.why);
  }
  if (!AllocateCanvas(reader, image, sampler)) {
    return IMAGE_REFUSED(kOp, "no memory for %d x %d", reader.width, reader.height);
  }
  const mng_retcode shown = mng_display(h);
  if ((shown != MNG_NOERROR && shown != MNG_NEEDTIMERWAIT) || reader.refused) {
    return IMAGE_REFUSED(kOp, "not displayed (result %d): %s", shown, reader.why);
  }
  FinishScratchRow(reader);
  return true;
}

// Takes one RGBA canvas row as blue, green, red (and alpha when wanted).
void TakeRow(const std::uint8_t* src, int width, std::uint8_t* dst, std::uint8_t* alpha) {
  for (int x = 0; x < width; ++x) {
    dst[3 * x] = src[4 * x + 2];
    dst[3 * x + 1] = src[4 * x + 1];
    dst[3 * x + 2] = src[4 * x];
  }
  if (alpha) {
    for (int x = 0; x < width; ++x) alpha[x] = src[4 * x + 3];
  }
}

// The kept picture from the kept canvas rows and what was noted of the rest.
void FinishScaled(MngReader& r, CxImage& image, RowSampler& sampler) {
  bool transparent = false;
  int darkest = 255;
  for (int y = 0; y < r.height; ++y) {
    if (!sampler.Kept(y)) {
      transparent = transparent || r.rowTransparent[y] != 0;
      darkest = std::min<int>(darkest, r.rowMinGray[y]);
      continue;
    }
    // A row never drawn is transparent.
    if (!r.keptRows[y]) std::fill(r.scratch.begin(), r.scratch.end(), 0);
    const std::uint8_t* src = r.keptRows[y] ? r.keptRows[y].get() : r.scratch.data();
    for (int x = 0; x < r.width && !transparent; ++x) transparent = src[4 * x + 3] != 255;
    TakeRow(src, r.width, sampler.Row(y), sampler.AlphaRow(y));
    sampler.Commit(y);
    r.keptRows[y].reset();
  }
  image.NoteDroppedGray(darkest);
  if (!transparent) image.AlphaDelete();
}

}  // namespace

bool DecodeMng(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  MngPngSpan span;
  if (FindSinglePngImage(data, size, span)) return DecodePngInMng(data + span.offset, span.size, image, maxWidth);
  MngReader reader;
  reader.data = data;
  reader.size = size;
  reader.maxWidth = maxWidth;
  RowSampler sampler;
  mng_handle h = mng_initialize(&reader, Allocate, Release, MNG_NULL);
  if (h == MNG_NULL) return IMAGE_REFUSED(kOp, "no memory");
  // The library's own canvas limit (10000 x 10000) would refuse tall and
  // wide pictures that the size checks above allow.
  mng_set_maxcanvassize(h, CxImage::kMaxSourceSide, CxImage::kMaxSourceSide);
  mng_setcb_errorproc(h, NoteError);
  mng_setcb_openstream(h, OpenStream);
  mng_setcb_closestream(h, CloseStream);
  mng_setcb_readdata(h, ReadData);
  mng_setcb_processheader(h, ProcessHeader);
  mng_setcb_getcanvasline(h, CanvasLine);
  mng_setcb_refresh(h, Refresh);
  mng_setcb_gettickcount(h, TickCount);
  mng_setcb_settimer(h, SetTimer);
  const bool ok = ReadAndDisplay(h, reader, image, sampler);
  mng_cleanup(&h);
  if (!ok) return false;
  if (reader.sampler) {
    FinishScaled(reader, image, sampler);
    return true;
  }
  if (!image.Create(reader.width, reader.height, 24)) {
    return IMAGE_REFUSED(kOp, "no memory for %d x %d", reader.width, reader.height);
  }
  bool opaque = true;
  for (std::size_t i = 3; i < static_cast<std::size_t>(reader.width) * reader.height * 4 && opaque; i += 4) {
    opaque = reader.canvas[i] == 255;
  }
  if (!opaque && !image.AlphaCreate()) return IMAGE_REFUSED(kOp, "no memory for %d x %d", reader.width, reader.height);
  for (int y = 0; y < reader.height; ++y) {
    const std::uint8_t* src = reader.canvas.get() + static_cast<std::size_t>(y) * reader.width * 4;
    TakeRow(src, reader.width, image.Row(y), opaque ? nullptr : image.AlphaRow(y));
  }
  return true;
}
