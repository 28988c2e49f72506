#include <gif_lib.h>

#include <cstring>

#include "ImageDecoders.h"

// GIF through giflib, record by record, so that the frame size is checked
// before anything is allocated. The first frame is taken; its transparent
// colour (graphics control extension) becomes the alpha plane.
namespace {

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

bool ReadFrame(GifFileType* gif, int transparent, CxImage& image) {
  if (DGifGetImageDesc(gif) != GIF_OK) return false;
  const GifImageDesc& d = gif->Image;
  if (!ImageSizeAllowed(d.Width, d.Height)) return false;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map || !image.Create(d.Width, d.Height, 8)) return false;
  for (int i = 0; i < map->ColorCount && i < 256; ++i) {
    image.SetPaletteEntry(i, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  }
  if (d.Interlace) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
        if (DGifGetLine(gif, image.Row(y), d.Width) != GIF_OK) return false;
      }
    }
  } else {
    for (int y = 0; y < d.Height; ++y) {
      if (DGifGetLine(gif, image.Row(y), d.Width) != GIF_OK) return false;
    }
  }
  if (transparent >= 0) {
    if (!image.AlphaCreate()) return false;
    for (int y = 0; y < d.Height; ++y) {
      const std::uint8_t* idx = image.Row(y);
      std::uint8_t* a = image.AlphaRow(y);
      for (int x = 0; x < d.Width; ++x) a[x] = idx[x] == transparent ? 0 : 255;
    }
  }
  return true;
}

}  // namespace

bool DecodeGif(const std::uint8_t* data, std::size_t size, CxImage& image) {
  MemoryReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (!gif) return false;
  bool ok = false;
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      ok = ReadFrame(gif, transparent, image);
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
      while (ext) {
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) {
          transparent = (ext[1] & 1) ? ext[4] : -1;
        }
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
          ext = nullptr;
          code = -1;
          break;
        }
      }
      if (code == -1) break;
      continue;
    }
    break;  // trailer or an unknown record before any frame
  }
  DGifCloseFile(gif, &error);
  if (!ok) image.Destroy();
  return ok;
}
