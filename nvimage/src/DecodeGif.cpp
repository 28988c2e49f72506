#include <gif_lib.h>

#include <cstring>

#include "ImageDecoders.h"

// GIF through giflib, record by record, so that the frame size is checked
// before anything is allocated. The first frame is taken; its transparent
// colour (graphics control extension) becomes the alpha plane.
namespace {

constexpr const char* kOp = "DecodeGif";

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  if (n < 0) return 0;
  std::size_t take = static_cast<std::size_t>(n);
  if (take > r->size - r->pos) take = r->size - r->pos;
  std::memcpy(out, r->data + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

// An LZW code of w bits (3 to 12) stands for fewer than 2^w pixels, so the
// data gives at most 4096 pixels for 12 bits, about 2731 pixels a byte. The
// frame size is checked against that before the picture is allocated.
bool DataCanHold(std::uint64_t bytes, int width, int height) {
  return static_cast<std::uint64_t>(width) * height <= bytes * 2731;
}

const char* GifError(const GifFileType* gif) {
  const char* text = GifErrorString(gif->Error);
  return text ? text : "unknown error";
}

bool ReadFrame(GifFileType* gif, const MemoryReader& reader, int transparent, CxImage& image, int maxWidth) {
  if (DGifGetImageDesc(gif) != GIF_OK) return IMAGE_REFUSED(kOp, "frame header: %s", GifError(gif));
  const GifImageDesc& d = gif->Image;
  if (!SourceSizeAllowed(d.Width, d.Height, maxWidth)) {
    return IMAGE_REFUSED(kOp, "frame size %d x %d", d.Width, d.Height);
  }
  if (!DataCanHold(reader.size - reader.pos, d.Width, d.Height)) {
    return IMAGE_REFUSED(kOp, "frame claims %d x %d pixels, more than %u bytes of data can hold", d.Width, d.Height,
                         reader.size - reader.pos);
  }
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map) return IMAGE_REFUSED(kOp, "no colour table");
  // Rows arrive one at a time, interlaced ones pass by pass; each is kept
  // (or sampled) as it comes, so only the kept picture is held.
  RowSampler sampler;
  if (!sampler.Begin(image, d.Width, d.Height, 8, transparent >= 0, maxWidth)) {
    return IMAGE_REFUSED(kOp, "no memory for %d x %d", d.Width, d.Height);
  }
  for (int i = 0; i < map->ColorCount && i < 256; ++i) {
    image.SetPaletteEntry(i, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  }
  auto readRow = [&](int y) {
    std::uint8_t* idx = sampler.Row(y);
    if (DGifGetLine(gif, idx, d.Width) != GIF_OK) return IMAGE_REFUSED(kOp, "row %d: %s", y, GifError(gif));
    if (std::uint8_t* a = sampler.AlphaRow(y)) {
      for (int x = 0; x < d.Width; ++x) a[x] = idx[x] == transparent ? 0 : 255;
    }
    sampler.Commit(y);
    return true;
  };
  if (d.Interlace) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
        if (!readRow(y)) return false;
      }
    }
  } else {
    for (int y = 0; y < d.Height; ++y) {
      if (!readRow(y)) return false;
    }
  }
  return true;
}

// Reads records up to the first frame, noting its transparent colour from a
// graphics control extension on the way, and reads that frame.
bool ReadFirstFrame(GifFileType* gif, const MemoryReader& reader, CxImage& image, int maxWidth) {
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return IMAGE_REFUSED(kOp, "record: %s", GifError(gif));
    if (type == IMAGE_DESC_RECORD_TYPE) return ReadFrame(gif, reader, transparent, image, maxWidth);
    if (type != EXTENSION_RECORD_TYPE) return IMAGE_REFUSED(kOp, "no frame before record %d", type);
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return IMAGE_REFUSED(kOp, "extension: %s", GifError(gif));
    while (ext) {
      if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return IMAGE_REFUSED(kOp, "extension: %s", GifError(gif));
    }
  }
}

}  // namespace

bool DecodeGif(const std::uint8_t* data, std::size_t size, CxImage& image, int maxWidth) {
  MemoryReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (!gif) return IMAGE_REFUSED(kOp, "not opened: %s", GifErrorString(error) ? GifErrorString(error) : "");
  const bool ok = ReadFirstFrame(gif, reader, image, maxWidth);
  DGifCloseFile(gif, &error);
  if (!ok) image.Destroy();
  return ok;
}
