#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// libmng.h pulls in jpeglib.h, which needs size_t and FILE declared first.
#include <libmng.h>

#include "ImageDecoders.h"

// MNG (and JNG) through libmng: the first frame that the library displays,
// drawn on an RGBA canvas; the alpha plane is kept when any pixel is not
// opaque. The library reads the whole file first and refuses one cut short
// or corrupt (chunk check sums, missing end chunk); only then is the canvas
// of the size the header claims allocated.
namespace {

constexpr const char* kOp = "DecodeMng";

struct MngReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  int width;
  int height;
  std::unique_ptr<std::uint8_t[]> canvas;  // RGBA rows
  bool refused;
  char why[160];  // the library's first error
};

MngReader* Reader(mng_handle h) {
  return static_cast<MngReader*>(mng_get_userdata(h));
}

// Frames inside the file may claim sizes of their own; no single buffer may
// exceed what the largest allowed picture needs.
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
  if (!ImageSizeAllowed(width, height)) {
    std::snprintf(r->why, sizeof r->why, "picture size %u x %u", width, height);
    r->refused = true;
    return MNG_FALSE;
  }
  r->width = static_cast<int>(width);
  r->height = static_cast<int>(height);
  return mng_set_canvasstyle(h, MNG_CANVAS_RGBA8) == MNG_NOERROR ? MNG_TRUE : MNG_FALSE;
}

bool AllocateCanvas(MngReader& r) {
  const std::size_t n = static_cast<std::size_t>(r.width) * r.height * 4;
  r.canvas.reset(new (std::nothrow) std::uint8_t[n]);
  if (!r.canvas) return false;
  std::memset(r.canvas.get(), 0, n);
  return true;
}

mng_ptr MNG_DECL CanvasLine(mng_handle h, mng_uint32 line) {
  MngReader* r = Reader(h);
  if (!r->canvas || line >= static_cast<mng_uint32>(r->height)) return MNG_NULL;
  return r->canvas.get() + static_cast<std::size_t>(line) * r->width * 4;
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

// Reads the whole file, then allocates the canvas and draws the first frame.
bool ReadAndDisplay(mng_handle h, MngReader& reader) {
  const mng_retcode rc = mng_read(h);
  if (rc == MNG_NEEDMOREDATA) return IMAGE_REFUSED(kOp, "data cut short: the file ends before its end chunk");
  if (rc != MNG_NOERROR || reader.refused || reader.width == 0) {
    return IMAGE_REFUSED(kOp, "data cut short or corrupt (result %d): %s", rc, reader.why);
  }
  if (!AllocateCanvas(reader)) return IMAGE_REFUSED(kOp, "no memory for %d x %d", reader.width, reader.height);
  const mng_retcode shown = mng_display(h);
  if ((shown != MNG_NOERROR && shown != MNG_NEEDTIMERWAIT) || reader.refused) {
    return IMAGE_REFUSED(kOp, "not displayed (result %d): %s", shown, reader.why);
  }
  return true;
}

}  // namespace

bool DecodeMng(const std::uint8_t* data, std::size_t size, CxImage& image) {
  MngReader reader{data, size, 0, 0, 0, nullptr, false, {}};
  mng_handle h = mng_initialize(&reader, Allocate, Release, MNG_NULL);
  if (h == MNG_NULL) return IMAGE_REFUSED(kOp, "no memory");
  mng_setcb_errorproc(h, NoteError);
  mng_setcb_openstream(h, OpenStream);
  mng_setcb_closestream(h, CloseStream);
  mng_setcb_readdata(h, ReadData);
  mng_setcb_processheader(h, ProcessHeader);
  mng_setcb_getcanvasline(h, CanvasLine);
  mng_setcb_refresh(h, Refresh);
  mng_setcb_gettickcount(h, TickCount);
  mng_setcb_settimer(h, SetTimer);
  const bool ok = ReadAndDisplay(h, reader);
  mng_cleanup(&h);
  if (!ok) return false;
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
    std::uint8_t* dst = image.Row(y);
    for (int x = 0; x < reader.width; ++x) {
      dst[3 * x] = src[4 * x + 2];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x];
    }
    if (!opaque) {
      std::uint8_t* a = image.AlphaRow(y);
      for (int x = 0; x < reader.width; ++x) a[x] = src[4 * x + 3];
    }
  }
  return true;
}
