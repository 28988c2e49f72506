#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "PictureWriters.h"
#include "link/CommonUtil.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvPreview.h"
#include "nvimage/PosImageFacade.h"

namespace {

// Black rows above the given row, white below.
Pattern Band(int blackRows) {
  Pattern p;
  p.band = blackRows;
  return p;
}

class LargePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("velmara-large-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// Pictures wider than the paper are scaled while they are read: what is held
// is the scaled picture, the same as a whole load and Resize would give.
TEST_F(LargePicture, WidePicturesAreScaledWhileRead) {
  struct Case {
    int width, height;
    PngKind kind;
    bool mng;
  };
  for (const Case& c : {Case{10000, 10000, PngKind::Gray, false}, Case{20000, 20000, PngKind::Bits, false},
                        Case{20000, 20000, PngKind::Rgba, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + (c.mng ? " mng" : " png"));
    const std::string path = Path(c.mng ? "big.mng" : "big.png");
    ASSERT_TRUE(c.mng ? WriteMng(path, c.kind, c.width, c.height, Band(c.height / 2), false)
                      : WritePng(path, c.kind, c.width, c.height, Band(c.height / 2), false));
    if (c.mng) {
      // The same file with a chunk that only libmng takes (put after the
      // signature and frame header, 48 bytes) goes through the library,
      // which holds the image whole and refuses it.
      const std::vector<std::uint8_t> read = ReadBytes(path);
      const std::string bytes(read.begin(), read.end());
      const std::string type = "prVt";
      const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
      std::string chunk(4, '\0');
      chunk += type;
      for (int i = 0; i < 4; ++i) chunk += static_cast<char>((sum >> (24 - 8 * i)) & 0xff);
      ASSERT_TRUE(WriteBytes(Path("library.mng"), bytes.substr(0, 48) + chunk + bytes.substr(48)));
      CTRVImage library;
      EXPECT_FALSE(library.LoadScaled(Path("library.mng").c_str(), 384));
    }
    CPosImageFacade whole;
    EXPECT_FALSE(whole.Load(path.c_str(), true));  // too many pixels to hold
    // The preview shows it all the same.
    CNvPreview preview;
    PreviewBitmap shown;
    ASSERT_TRUE(preview.Render(path, 300, 384, 0, shown));
    EXPECT_EQ(shown.width, 300);
    CPosImageFacade enc;
    ASSERT_TRUE(enc.LoadScaled(path.c_str(), 384));
    // 384 / width in double precision, truncated (10000 gives 383 columns).
    const double ratio = 384.0 / c.width;
    const int w = static_cast<int>(ratio * c.width);
    const int h = static_cast<int>(c.height * ratio);
    ASSERT_EQ(enc.GetWidth(), w);
    ASSERT_EQ(enc.GetHeight(), h);
    enc.CreateNVImage("BG", w, 0);
    const int r = (w + 7) / 8;
    ASSERT_EQ(enc.GetLength(), 18 + r * h);
    for (int y = 0; y < h; ++y) {
      const bool black = static_cast<int>(static_cast<float>(y) * (static_cast<float>(c.height) / h)) < c.height / 2;
      const std::uint8_t* row = enc.GetBytes() + 18 + y * r;
      EXPECT_EQ(row[0], black ? 0xFF : 0x00) << y;
    }
  }
}

// Scaling while reading picks the same pixels as Resize after a whole load,
// for every format that reads row by row, bottom-up bitmaps included.
TEST_F(LargePicture, ScaledReadMatchesResize) {
  for (const char* file : {"orient.png", "orient24.bmp", "orient8.bmp", "orient24_topdown.bmp", "orient.jpg",
                           "orient_rle8.bmp", "orient.gif", "alpha32.bmp", "logo_transparent.png", "orient.ppm",
                           "orient.tif", "logo_transparent.tif", "logo_transparent.gif", "transparent.gif"}) {
    SCOPED_TRACE(file);
    CTRVImage whole;
    ASSERT_TRUE(whole.Load(FixturePath(file).c_str(), true));
    const int target = whole.GetWidth() * 2 / 3;
    whole.Resize(target);
    CTRVImage scaled;
    ASSERT_TRUE(scaled.LoadScaled(FixturePath(file).c_str(), target));
    ASSERT_EQ(scaled.GetWidth(), whole.GetWidth());
    ASSERT_EQ(scaled.GetHeight(), whole.GetHeight());
    ASSERT_EQ(scaled.GetPicture()->HasAlpha(), whole.GetPicture()->HasAlpha());
    for (int y = 0; y < whole.GetHeight(); ++y) {
      for (int x = 0; x < whole.GetWidth(); ++x) {
        const RgbQuad a = whole.GetPicture()->GetPixelColor(x, y);
        const RgbQuad b = scaled.GetPicture()->GetPixelColor(x, y);
        EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue && a.reserved == b.reserved)
            << x << "," << y;
      }
    }
  }
}

bool SameColour(const RgbQuad& a, const RgbQuad& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.reserved == b.reserved;
}

RgbQuad Gray(int level) {
  RgbQuad c;
  c.red = c.green = c.blue = static_cast<std::uint8_t>(level);
  c.reserved = 255;
  return c;
}

// One picture of each layout that the row, band and pass readers take, made
// at run time: read whole it shows the pattern it was written with, and read
// scaled it is the same as that whole picture after Resize.
TEST_F(LargePicture, EveryLayoutReadScaledMatchesResize) {
  constexpr int kW = 97;
  constexpr int kH = 61;
  const Pattern p;
  using Write = std::function<bool(const std::string&)>;
  using Expect = std::function<RgbQuad(int, int)>;
  const Expect gray = [&p](int x, int y) { return Gray(p.Level(x, y)); };
  const Expect colour = [&p](int x, int y) { return p.Colour(x, y, false); };
  const Expect colourAlpha = [&p](int x, int y) { return p.Colour(x, y, true); };
  // The MNG canvas holds a fully transparent pixel as black.
  const Expect canvasAlpha = [&p](int x, int y) {
    const RgbQuad c = p.Colour(x, y, true);
    return c.reserved == 0 ? RgbQuad{} : c;
  };
  const Expect indexed = [&p](int x, int y) {
    RgbQuad c = p.Entry(p.Level(x, y));
    c.reserved = p.Level(x, y) == 5 ? 0 : 255;
    return c;
  };
  struct Case {
    const char* name;
    Write write;
    Expect expect;
    int width = kW;
    int height = kH;
  };
  // A single tile read in two parts: 4 Mi samples are 1024 rows of 4096,
  // and two resolutions of code-blocks 64 rows high span 128 rows.
  constexpr int kBandW = 4096;
  constexpr int kBandH = 1100;
  const Case cases[] = {
      {"gray.pgm", [&](const std::string& f) { return WritePnm(f, 5, kW, kH, p); }, gray},
      {"colour.ppm", [&](const std::string& f) { return WritePnm(f, 6, kW, kH, p); }, colour},
      {"plain.ppm", [&](const std::string& f) { return WritePnm(f, 3, kW, kH, p); }, colour},
      {"bits.pbm", [&](const std::string& f) { return WritePnm(f, 4, kW, kH, p); },
       [&p](int x, int y) { return Gray((p.Level(x, y) & 1) != 0 ? 0 : 255); }},
      {"rle8.bmp", [&](const std::string& f) { return WriteRleBmp(f, 8, kW, kH, p); },
       [&p](int x, int y) { return RleColour(p, 8, x, y, kW, kH); }},
      {"rle4.bmp", [&](const std::string& f) { return WriteRleBmp(f, 4, kW, kH, p); },
       [&p](int x, int y) { return RleColour(p, 4, x, y, kW, kH); }},
      {"rows.gif", [&](const std::string& f) { return WriteGif(f, kW, kH, false, 5, p); }, indexed},
      {"interlaced.gif", [&](const std::string& f) { return WriteGif(f, kW, kH, true, 5, p); }, indexed},
      {"strips.tif",
       [&](const std::string& f) { return WriteTiff(f, 3, kW, kH, 7, false, COMPRESSION_ADOBE_DEFLATE, p); }, colour},
      {"bottom_up_alpha.tif",
       [&](const std::string& f) { return WriteTiff(f, 4, kW, kH, 5, true, COMPRESSION_PACKBITS, p); }, colourAlpha},
      {"tiles.tif", [&](const std::string& f) { return WriteTiff(f, 1, kW, kH, 0, false, COMPRESSION_LZW, p); }, gray},
      {"bottom_up_tiles.tif",
       [&](const std::string& f) { return WriteTiff(f, 3, kW, kH, 0, true, COMPRESSION_NONE, p); }, colour},
      {"gray_interlaced.png", [&](const std::string& f) { return WritePng(f, PngKind::Gray, kW, kH, p, true); }, gray},
      {"rgba_interlaced.png", [&](const std::string& f) { return WritePng(f, PngKind::Rgba, kW, kH, p, true); },
       colourAlpha},
      {"palette_interlaced.png", [&](const std::string& f) { return WritePng(f, PngKind::Palette, kW, kH, p, true); },
       indexed},
      {"rgba.mng", [&](const std::string& f) { return WriteMng(f, PngKind::Rgba, kW, kH, p, false); }, canvasAlpha},
      {"gray_interlaced.mng", [&](const std::string& f) { return WriteMng(f, PngKind::Gray, kW, kH, p, true); }, gray},
      {"tiles.j2k", [&](const std::string& f) { return WriteJpeg2000(f, false, 3, kW, kH, 32, p); }, colour},
      {"alpha_tiles.jp2", [&](const std::string& f) { return WriteJpeg2000(f, true, 4, kW, kH, 32, p); }, colourAlpha},
      {"bands.j2k", [&](const std::string& f) { return WriteJpeg2000(f, false, 1, kBandW, kBandH, 0, p, 2); }, gray,
       kBandW, kBandH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    ASSERT_TRUE(c.write(path));
    CTRVImage shown;
    ASSERT_TRUE(shown.Load(path.c_str(), true));
    ASSERT_EQ(shown.GetWidth(), c.width);
    ASSERT_EQ(shown.GetHeight(), c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x)
        wrong += SameColour(shown.GetPicture()->GetPixelColor(x, y), c.expect(x, y)) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
    for (const int target : {40, std::min(c.width - 1, 500)}) {
      SCOPED_TRACE(target);
      CTRVImage whole;
      ASSERT_TRUE(whole.Load(path.c_str(), true));
      whole.Resize(target);
      CTRVImage scaled;
      ASSERT_TRUE(scaled.LoadScaled(path.c_str(), target));
      ASSERT_EQ(scaled.GetWidth(), whole.GetWidth());
      ASSERT_EQ(scaled.GetHeight(), whole.GetHeight());
      ASSERT_EQ(scaled.GetPicture()->HasAlpha(), whole.GetPicture()->HasAlpha());
      wrong = 0;
      for (int y = 0; y < whole.GetHeight(); ++y) {
        for (int x = 0; x < whole.GetWidth(); ++x) {
          wrong +=
              SameColour(whole.GetPicture()->GetPixelColor(x, y), scaled.GetPicture()->GetPixelColor(x, y)) ? 0 : 1;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Pictures of more pixels than may be held whole load scaled in every
// layout: black rows above 100, white below.
TEST_F(LargePicture, EveryLayoutTooLargeToHoldLoadsScaled) {
  constexpr int kW = 16400;  // 16400 x 4100 is just over 64 Mi pixels
  constexpr int kH = 4100;
  Pattern band;
  band.band = 100;
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> write;
  };
  const Case cases[] = {
      {"big.pbm", [&](const std::string& f) { return WritePnm(f, 4, kW, kH, band); }},
      {"big_rle8.bmp", [&](const std::string& f) { return WriteRleBmp(f, 8, kW, kH, band); }},
      {"big.gif", [&](const std::string& f) { return WriteGif(f, kW, kH, true, -1, band); }},
      {"big.tif",
       [&](const std::string& f) { return WriteTiff(f, 1, kW, kH, 16, false, COMPRESSION_ADOBE_DEFLATE, band); }},
      {"big.png", [&](const std::string& f) { return WritePng(f, PngKind::Bits, kW, kH, band, true); }},
      {"big.mng", [&](const std::string& f) { return WriteMng(f, PngKind::Bits, kW, kH, band, false); }},
      {"big.j2k", [&](const std::string& f) { return WriteJpeg2000(f, false, 1, kW, kH, 0, band); }},
      {"big_tiles.jp2", [&](const std::string& f) { return WriteJpeg2000(f, true, 1, kW, kH, 1024, band); }},
  };
  const double ratio = 384.0 / kW;
  const int w = static_cast<int>(ratio * kW);
  const int h = static_cast<int>(kH * ratio);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    ASSERT_TRUE(c.write(path));
    CTRVImage whole;
    EXPECT_FALSE(whole.Load(path.c_str(), true));
    CTRVImage scaled;
    ASSERT_TRUE(scaled.LoadScaled(path.c_str(), 384));
    ASSERT_EQ(scaled.GetWidth(), w);
    ASSERT_EQ(scaled.GetHeight(), h);
    for (int y = 0; y < h; ++y) {
      const bool black = static_cast<int>(static_cast<float>(y) * (static_cast<float>(kH) / h)) < band.band;
      EXPECT_EQ(scaled.GetPicture()->GetPixelColor(0, y).red, black ? 0 : 255) << y;
      EXPECT_EQ(scaled.GetPicture()->GetPixelColor(w - 1, y).red, black ? 0 : 255) << y;
    }
    std::filesystem::remove(path);
  }
}

void ExpectSamePicture(const CTRVImage& a, const CTRVImage& b) {
  ASSERT_EQ(a.GetWidth(), b.GetWidth());
  ASSERT_EQ(a.GetHeight(), b.GetHeight());
  const CxImage& p = *a.GetPicture();
  const CxImage& q = *b.GetPicture();
  ASSERT_EQ(p.GetBpp(), q.GetBpp());
  ASSERT_EQ(p.HasAlpha(), q.HasAlpha());
  EXPECT_EQ(p.DroppedMinGray(), q.DroppedMinGray());
  int wrong = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) wrong += SameColour(p.GetPixelColor(x, y), q.GetPixelColor(x, y)) ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
}

// An MNG of one PNG image is read row by row, and reads as libmng reads it:
// the same file with a chunk that only libmng takes (an unknown ancillary
// one) goes through the library, and both give the same picture, whole and
// scaled, in every colour type, depth and interlacing.
TEST_F(LargePicture, SingleImageMngReadsAsTheLibraryDoes) {
  const Pattern p;
  for (const PngKind kind : {PngKind::Gray, PngKind::Bits, PngKind::Rgba, PngKind::Rgba16, PngKind::Palette}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (interlaced ? " interlaced" : ""));
      ASSERT_TRUE(WriteMng(Path("rows.mng"), kind, 97, 61, p, interlaced));
      ASSERT_TRUE(WriteMng(Path("library.mng"), kind, 97, 61, p, interlaced, "prVt"));
      for (const int target : {0, 40}) {
        SCOPED_TRACE(target);
        CTRVImage rows;
        CTRVImage library;
        ASSERT_TRUE(target == 0 ? rows.Load(Path("rows.mng").c_str(), true)
                                : rows.LoadScaled(Path("rows.mng").c_str(), target));
        ASSERT_TRUE(target == 0 ? library.Load(Path("library.mng").c_str(), true)
                                : library.LoadScaled(Path("library.mng").c_str(), target));
        ExpectSamePicture(rows, library);
      }
    }
  }
}

// A damaged MNG of one image is refused without a crash or a hang: a chunk
// whose check sum is wrong, corrupt image data under a right check sum, or a
// file cut short.
TEST_F(LargePicture, DamagedSingleImageMngIsRefused) {
  constexpr int kSide = 2000;
  ASSERT_TRUE(WriteMng(Path("large.mng"), PngKind::Rgba, kSide, kSide, Band(kSide / 2), false));
  CTRVImage image;
  ASSERT_TRUE(image.LoadScaled(Path("large.mng").c_str(), 384));
  const std::vector<std::uint8_t> read = ReadBytes(Path("large.mng"));
  const std::string bytes(read.begin(), read.end());
  const auto u32 = [&bytes](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  // The middle of the first image data chunk.
  const std::size_t idat = bytes.find("IDAT") - 4;
  const std::size_t length = u32(idat);
  const auto flip = [&](bool fixSum) {
    std::string b = bytes;
    b[idat + 8 + length / 2] = static_cast<char>(b[idat + 8 + length / 2] ^ 0x5A);
    if (fixSum) {
      const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(b.data() + idat + 4), static_cast<uInt>(length + 4));
      for (int i = 0; i < 4; ++i) b[idat + 8 + length + i] = static_cast<char>((sum >> (24 - 8 * i)) & 0xff);
    }
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"wrong check sum", flip(false)},
      {"corrupt data", flip(true)},
      {"cut short", bytes.substr(0, idat + 8 + length / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytes(Path("damaged.mng"), c.bytes));
    CTRVImage damaged;
    EXPECT_FALSE(damaged.LoadScaled(Path("damaged.mng").c_str(), 384));
  }
}

// A stroke that the scaled read or Resize leaves out (a column of a kept
// row, or a whole row) still counts as a dark part: the picture is reported
// as converting to no dot, not stored blank.
TEST_F(LargePicture, StrokeLeftOutByTheScaledReadIsReported) {
  Pattern column = Band(0);
  column.column = 4;
  Pattern row = Band(0);
  row.row = 1;
  for (const bool mng : {false, true}) {
    for (const Pattern& stroke : {column, row}) {
      SCOPED_TRACE(std::string(mng ? "mng" : "png") + (stroke.row >= 0 ? " row" : " column"));
      const std::string path = Path(mng ? "thin.mng" : "thin.png");
      ASSERT_TRUE(mng ? WriteMng(path, PngKind::Gray, 1000, 3, stroke, false)
                      : WritePng(path, PngKind::Gray, 1000, 3, stroke, false));
      CPosImageFacade enc;
      ASSERT_TRUE(enc.LoadScaled(path.c_str(), 576));
      ASSERT_EQ(enc.GetWidth(), 576);
      ASSERT_EQ(enc.GetHeight(), 1);
      EXPECT_TRUE(enc.HasDarkPixel());
      enc.CreateNVImage("TH", enc.GetWidth(), 0);
      EXPECT_TRUE(enc.LostEveryDot());
      CTRVImage resized;
      ASSERT_TRUE(resized.Load(path.c_str(), true));
      resized.Resize(576);
      EXPECT_TRUE(resized.HasDarkPixel());
    }
  }
}

// A picture taller than 32768 rows loads; narrow, it is held as it is.
TEST_F(LargePicture, TallPictureLoads) {
  const std::string path = Path("tall.png");
  ASSERT_TRUE(WritePng(path, PngKind::Gray, 8, 32769, Band(1), false));
  CPosImageFacade enc;
  ASSERT_TRUE(enc.LoadScaled(path.c_str(), 384));
  EXPECT_EQ(enc.GetWidth(), 8);
  EXPECT_EQ(enc.GetHeight(), 32769);
  enc.CreateNVImage("TL", 8, -1);
  ASSERT_EQ(enc.GetLength(), 18 + 32769);
  EXPECT_EQ(enc.GetBytes()[15] | enc.GetBytes()[16] << 8, 32769);
  EXPECT_EQ(enc.GetBytes()[18], 0xFF);
  EXPECT_EQ(enc.GetBytes()[19], 0x00);
}

// The list takes a picture at the size of its scaled raster, and refuses
// only what does not fit the NV area (or the raster command) then.
TEST_F(LargePicture, OnlyWhatDoesNotFitTheNvAreaIsRefused) {
  CCommonUtil util;
  util.m_model = ModelBirch;  // 384 dots
  CCommonNv nv;
  nv.SetCommonUtil(&util);
  ASSERT_TRUE(WritePng(Path("huge.png"), PngKind::Bits, 20000, 20000, Band(100), false));
  auto huge = nv.CreateImageEntry(1, XStringA(Path("huge.png").c_str()), 0);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->size, 383 * 48);  // 384 x 383 dots
  EXPECT_EQ(nv.AddImageEntry(std::move(huge)), ResultDone);

  struct Case {
    const char* name;
    int width, height;
    bool mng;
  };
  for (const Case& c :
       {Case{"long.png", 384, 6000, false}, Case{"thread.png", 8, 70000, false}, Case{"thread.mng", 8, 70000, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mng ? WriteMng(Path(c.name), PngKind::Gray, c.width, c.height, Band(1), false)
                      : WritePng(Path(c.name), PngKind::Gray, c.width, c.height, Band(1), false));
    auto entry = nv.CreateImageEntry(2, XStringA(Path(c.name).c_str()), 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(nv.AddImageEntry(std::move(entry)), ResultNvAreaTooSmall);
  }
  EXPECT_EQ(nv.m_imageEntries.size(), 1U);
}

}  // namespace
