#pragma once
#include <gif_lib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nvimage/xImage.h"

// Writers of test pictures made at run time, in every format that is read
// row by row, from one pattern: either a level that differs from pixel to
// pixel, or (band >= 0) black rows above band and white below. A band may
// also have one black column and one black row elsewhere; only the PNG and
// MNG writers draw those.
struct Pattern {
  int band = -1;
  int column = -1;
  int row = -1;

  int Level(int x, int y) const {
    if (band >= 0) return y < band || x == column || y == row ? 0 : 255;
    return (x * 7 + y * 13 + (x * y) % 17) & 255;
  }
  // Colour and alpha of a 24-bit picture.
  RgbQuad Colour(int x, int y, bool alpha) const {
    RgbQuad c;
    c.red = static_cast<std::uint8_t>(Level(x, y));
    c.green = static_cast<std::uint8_t>(band >= 0 ? c.red : (x * 3 + y) & 255);
    c.blue = static_cast<std::uint8_t>(band >= 0 ? c.red : (y * 5 + x) & 255);
    c.reserved = static_cast<std::uint8_t>(alpha && band < 0 && (x + y) % 4 == 0 ? (x * y) & 255 : 255);
    return c;
  }
  // Palette entry i of a palette picture.
  RgbQuad Entry(int i) const {
    RgbQuad c;
    c.red = static_cast<std::uint8_t>(i);
    c.green = static_cast<std::uint8_t>(band >= 0 ? i : (i * 3) & 255);
    c.blue = static_cast<std::uint8_t>(band >= 0 ? i : 255 - i);
    return c;
  }
};

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Portable maps: P4 (bit = level & 1, 1 black), P5 gray, P6 colour, P3 plain
// colour.
inline bool WritePnm(const std::string& path, int kind, int w, int h, const Pattern& p) {
  std::string s = "P" + std::to_string(kind) + "\n# made by a test\n" + std::to_string(w) + " " + std::to_string(h) +
                  (kind == 4 ? "\n" : "\n255\n");
  for (int y = 0; y < h; ++y) {
    if (kind == 4) {
      std::string row(static_cast<std::size_t>((w + 7) / 8), '\0');
      if (p.band >= 0) {  // a band's rows are of one level
        if (p.Level(0, y) == 0) row.assign(row.size(), '\xff');
        s += row;
        continue;
      }
      for (int x = 0; x < w; ++x) {
        if (p.band >= 0 ? p.Level(x, y) == 0 : (p.Level(x, y) & 1) != 0)
          row[x >> 3] |= static_cast<char>(0x80 >> (x & 7));
      }
      s += row;
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const RgbQuad c = p.Colour(x, y, false);
      if (kind == 5) {
        s += static_cast<char>(c.red);
      } else if (kind == 6) {
        s += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
      } else {
        s += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + "\n";
      }
    }
  }
  return WriteBytes(path, s);
}

// Run-length coded bitmap (bits 8 or 4): rows bottom-up, each a mix of
// absolute runs and runs of one pixel. Some pixels are skipped and stay index
// 0 (see RleSkipped). With a band, black rows are runs of index 1 and white
// rows are left to index 0 by an end-of-line code.
inline bool RleSkipped(int x, int fileRow, int w) {
  return fileRow == 8 || fileRow == 9 || (fileRow == 12 && x >= w / 2) || (fileRow == 3 && x >= 10 && x < 15);
}

inline bool WriteRleBmp(const std::string& path, int bits, int w, int h, const Pattern& p) {
  const int entries = 1 << bits;
  const int mask = entries - 1;
  std::string d;
  auto put = [&d](int a, int b) {
    d += static_cast<char>(a);
    d += static_cast<char>(b);
  };
  auto index = [&](int x, int fileRow) {
    if (p.band >= 0) return p.Level(x, h - 1 - fileRow) == 0 ? 1 : 0;
    return p.Level(x, h - 1 - fileRow) & mask;
  };
  for (int r = 0; r < h; ++r) {
    if (p.band >= 0) {
      if (index(0, r) == 1) {
        for (int x = 0; x < w; x += 254) put(std::min(254, w - x), bits == 8 ? 1 : 0x11);
      }
      put(0, 0);
      continue;
    }
    if (r == 8) {
      put(0, 2);  // skip two rows
      put(0, 2);
      ++r;
      continue;
    }
    int x = 0;
    bool absolute = (r % 3) != 0;
    const int end = r == 12 ? w / 2 : w;  // the rest of row 12 is left out
    while (x < end) {
      if (r == 3 && x == 10) {
        put(0, 2);  // move five pixels on
        put(5, 0);
        x += 5;
        continue;
      }
      const int limit = r == 3 && x < 10 ? 10 : end;
      int n = std::min(9, limit - x);
      if (absolute && n >= 3) {
        put(0, n);
        std::string run;
        for (int i = 0; i < n; ++i) {
          if (bits == 8) {
            run += static_cast<char>(index(x + i, r));
          } else if (i % 2 == 0) {
            run += static_cast<char>(index(x + i, r) << 4);
          } else {
            run.back() = static_cast<char>(run.back() | index(x + i, r));
          }
        }
        if (run.size() % 2) run += '\0';
        d += run;
      } else if (bits == 4 && n >= 2) {
        n = 2;
        put(2, index(x, r) << 4 | index(x + 1, r));
      } else {
        n = 1;
        put(1, bits == 8 ? index(x, r) : index(x, r) << 4);
      }
      x += n;
      absolute = !absolute;
    }
    put(0, 0);
  }
  put(0, 1);
  std::string f = "BM";
  auto u32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [](std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
  };
  const std::uint32_t offset = 14 + 40 + 4 * entries;
  u32(f, offset + static_cast<std::uint32_t>(d.size()));
  u32(f, 0);
  u32(f, offset);
  u32(f, 40);
  u32(f, static_cast<std::uint32_t>(w));
  u32(f, static_cast<std::uint32_t>(h));
  u16(f, 1);
  u16(f, static_cast<std::uint32_t>(bits));
  u32(f, bits == 8 ? 1 : 2);
  u32(f, static_cast<std::uint32_t>(d.size()));
  u32(f, 2835);
  u32(f, 2835);
  u32(f, static_cast<std::uint32_t>(entries));
  u32(f, 0);
  for (int i = 0; i < entries; ++i) {
    RgbQuad c = p.Entry(i);
    if (p.band >= 0) c.red = c.green = c.blue = static_cast<std::uint8_t>(i == 1 ? 0 : 255);
    f += {static_cast<char>(c.blue), static_cast<char>(c.green), static_cast<char>(c.red), '\0'};
  }
  return WriteBytes(path, f + d);
}

// Expected colour of an index of a run-length bitmap written above.
inline RgbQuad RleColour(const Pattern& p, int bits, int x, int y, int w, int h) {
  if (p.band >= 0) {
    RgbQuad c;
    c.red = c.green = c.blue = static_cast<std::uint8_t>(p.Level(x, y));
    c.reserved = 255;
    return c;
  }
  RgbQuad c = p.Entry(RleSkipped(x, h - 1 - y, w) ? 0 : p.Level(x, y) & ((1 << bits) - 1));
  c.reserved = 255;
  return c;
}

// GIF of 256 colours (index = level), interlaced or not; transparent >= 0
// names the transparent index.
inline bool WriteGif(const std::string& path, int w, int h, bool interlace, int transparent, const Pattern& p) {
  int error = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
  if (!g) return false;
  EGifSetGifVersion(g, true);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    const RgbQuad c = p.Entry(i);
    map->Colors[i] = GifColorType{c.red, c.green, c.blue};
  }
  bool ok = EGifPutScreenDesc(g, w, h, 8, 0, map) == GIF_OK;
  if (ok && transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(g, 0, 0, w, h, interlace, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<std::size_t>(w));
  auto line = [&](int y) {
    if (p.band >= 0) {
      std::fill(row.begin(), row.end(), static_cast<GifPixelType>(p.Level(0, y)));
    } else {
      for (int x = 0; x < w; ++x) row[x] = static_cast<GifPixelType>(p.Level(x, y));
    }
    return EGifPutLine(g, row.data(), w) == GIF_OK;
  };
  if (interlace) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && ok; ++pass) {
      for (int y = kStart[pass]; y < h && ok; y += kStep[pass]) ok = line(y);
    }
  } else {
    for (int y = 0; y < h && ok; ++y) ok = line(y);
  }
  ok = EGifCloseFile(g, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

// TIFF of 1 (gray), 3 (colour) or 4 (colour and associated alpha) samples,
// in strips of rowsPerStrip rows or in 16 x 16 tiles (rowsPerStrip 0), top
// row first or bottom row first.
inline bool WriteTiff(const std::string& path, int samples, int w, int h, int rowsPerStrip, bool bottomUp,
                      std::uint16_t compression, const Pattern& p) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, bottomUp ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT);
  if (samples == 4) {
    const std::uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  auto sample = [&](int x, int fileRow, std::uint8_t* out) {
    const RgbQuad c = p.Colour(x, bottomUp ? h - 1 - fileRow : fileRow, samples == 4);
    const std::uint8_t v[4] = {c.red, c.green, c.blue, c.reserved};
    if (samples == 1) {
      out[0] = c.red;
    } else {
      for (int i = 0; i < samples; ++i) out[i] = v[i];
    }
  };
  bool ok = true;
  if (rowsPerStrip > 0) {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * samples);
    for (int r = 0; r < h && ok; ++r) {
      if (p.band >= 0 && samples == 1) {
        std::fill(row.begin(), row.end(), static_cast<std::uint8_t>(p.Level(0, bottomUp ? h - 1 - r : r)));
      } else {
        for (int x = 0; x < w; ++x) sample(x, r, row.data() + static_cast<std::size_t>(x) * samples);
      }
      ok = TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(r), 0) == 1;
    }
  } else {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    std::vector<std::uint8_t> tile(16 * 16 * static_cast<std::size_t>(samples));
    for (int ty = 0; ty < h && ok; ty += 16) {
      for (int tx = 0; tx < w && ok; tx += 16) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int r = ty; r < std::min(h, ty + 16); ++r) {
          for (int x = tx; x < std::min(w, tx + 16); ++x) {
            sample(x, r, tile.data() + ((r - ty) * 16 + (x - tx)) * static_cast<std::size_t>(samples));
          }
        }
        ok = TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0) > 0;
      }
    }
  }
  TIFFClose(t);
  return ok;
}

// PNG written row by row, interlaced (Adam7) or not: 8-bit gray, 1-bit gray
// (level 0 black, any other white), colour with alpha (8 or 16 bits a
// sample; the low byte of a 16-bit sample is noise), or palette (index =
// level) with a transparent entry 5.
enum class PngKind { Gray, Bits, Rgba, Rgba16, Palette };

inline bool WritePng(const std::string& path, PngKind kind, int w, int h, const Pattern& p, bool interlaced) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool rgba = kind == PngKind::Rgba || kind == PngKind::Rgba16;
  const int depth = kind == PngKind::Bits ? 1 : (kind == PngKind::Rgba16 ? 16 : 8);
  const std::size_t channels = rgba ? 4 : 1;
  std::vector<png_byte> row((static_cast<std::size_t>(w) * channels * depth + 7) / 8);
  std::vector<png_color> palette(256);
  std::vector<png_byte> trans(6, 255);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  if (!interlaced) png_set_filter(png, 0, PNG_FILTER_NONE);
  const int type =
      rgba ? PNG_COLOR_TYPE_RGBA : (kind == PngKind::Palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY);
  png_set_IHDR(png, info, w, h, depth, type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (kind == PngKind::Palette) {
    for (int i = 0; i < 256; ++i) {
      const RgbQuad c = p.Entry(i);
      palette[i] = png_color{c.red, c.green, c.blue};
    }
    trans[5] = 0;
    png_set_PLTE(png, info, palette.data(), 256);
    png_set_tRNS(png, info, trans.data(), 6, nullptr);
  }
  png_write_info(png, info);
  // A band's rows are of one level but for its column.
  const bool plainBand = p.band >= 0 && p.column < 0;
  auto fill = [&](int y) {
    if (depth == 1) {
      std::fill(row.begin(), row.end(), plainBand && p.Level(0, y) != 0 ? 0xFF : 0x00);
      for (int x = 0; x < w && !plainBand; ++x) {
        if (p.Level(x, y) != 0) row[x >> 3] = static_cast<png_byte>(row[x >> 3] | (0x80 >> (x & 7)));
      }
      return;
    }
    if (plainBand && !rgba) {
      std::fill(row.begin(), row.end(), static_cast<png_byte>(p.Level(0, y)));
      return;
    }
    if (plainBand && depth == 8) {  // opaque gray of the row's level
      const auto level = static_cast<png_byte>(p.Level(0, y));
      if (y > 0 && row[0] == level) return;
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = i % 4 == 3 ? 255 : level;
      return;
    }
    for (int x = 0; x < w; ++x) {
      const RgbQuad c = p.Colour(x, y, true);
      if (kind == PngKind::Rgba16) {
        png_bytep o = row.data() + 8 * x;
        const png_byte v[4] = {c.red, c.green, c.blue, c.reserved};
        for (int i = 0; i < 4; ++i) {
          o[2 * i] = v[i];
          o[2 * i + 1] = static_cast<png_byte>(x * 5 + y * 3 + i);
        }
      } else if (kind == PngKind::Rgba) {
        png_bytep o = row.data() + 4 * x;
        o[0] = c.red;
        o[1] = c.green;
        o[2] = c.blue;
        o[3] = c.reserved;
      } else {
        row[x] = c.red;
      }
    }
  };
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < h; ++y) {
      fill(y);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// MNG of one image: the PNG above, its chunks between a frame header of its
// size and the end chunk; extraChunk names an empty chunk written after the
// frame header.
inline bool WriteMng(const std::string& path, PngKind kind, int w, int h, const Pattern& p, bool interlaced,
                     const char* extraChunk = nullptr) {
  const std::string png = path + ".png";
  if (!WritePng(png, kind, w, h, p, interlaced)) return false;
  std::ifstream in(png, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(png.c_str());
  if (bytes.size() < 8) return false;
  auto u32 = [](std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto chunk = [&u32](std::string& s, const char* type, const std::string& data) {
    u32(s, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    s += body;
    u32(s, static_cast<std::uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string header;  // size, ticks per second 1, no counts, simplicity 1
  for (const std::uint32_t v : {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1U, 0U, 0U, 0U, 1U}) {
    u32(header, v);
  }
  std::string mng = "\x8aMNG\r\n\x1a\n";
  chunk(mng, "MHDR", header);
  if (extraChunk != nullptr) chunk(mng, extraChunk, "");
  mng.append(bytes, 8, std::string::npos);
  chunk(mng, "MEND", "");
  return WriteBytes(path, mng);
}

// Lossless JPEG 2000 (code stream or JP2 file) of 1 (gray), 3 (colour) or 4
// (colour and alpha) components, one tile or tiles of tile x tile pixels;
// resolutions > 0 sets their number (the encoder's default is 6).
inline bool WriteJpeg2000(const std::string& path, bool jp2, int comps, int w, int h, int tile, const Pattern& p,
                          int resolutions = 0) {
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  if (resolutions > 0) params.numresolution = resolutions;
  params.tcp_numlayers = 1;
  params.tcp_rates[0] = 0;
  params.cp_disto_alloc = 1;
  if (tile > 0) {
    params.tile_size_on = OPJ_TRUE;
    params.cp_tdx = tile;
    params.cp_tdy = tile;
  }
  std::vector<opj_image_cmptparm_t> parts(static_cast<std::size_t>(comps));
  for (opj_image_cmptparm_t& c : parts) {
    c = {};
    c.dx = c.dy = 1;
    c.w = static_cast<OPJ_UINT32>(w);
    c.h = static_cast<OPJ_UINT32>(h);
    c.prec = 8;
  }
  opj_image_t* img =
      opj_image_create(static_cast<OPJ_UINT32>(comps), parts.data(), comps >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  if (!img) return false;
  img->x1 = static_cast<OPJ_UINT32>(w);
  img->y1 = static_cast<OPJ_UINT32>(h);
  if (comps == 4) img->comps[3].alpha = 1;
  for (int y = 0; y < h; ++y) {
    if (p.band >= 0) {  // a band's rows are of one level
      for (int i = 0; i < comps; ++i) {
        OPJ_INT32* row = img->comps[i].data + static_cast<std::size_t>(y) * w;
        std::fill(row, row + w, i == 3 ? 255 : p.Level(0, y));
      }
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const RgbQuad c = p.Colour(x, y, comps == 4);
      const OPJ_INT32 v[4] = {c.red, c.green, c.blue, c.reserved};
      for (int i = 0; i < comps; ++i) img->comps[i].data[static_cast<std::size_t>(y) * w + x] = v[i];
    }
  }
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  const bool ok = codec && stream && opj_setup_encoder(codec, &params, img) && opj_start_compress(codec, img, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  if (stream) opj_stream_destroy(stream);
  if (codec) opj_destroy_codec(codec);
  opj_image_destroy(img);
  return ok;
}
