#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "nvimage/PosImageFacade.h"

namespace {

std::vector<std::uint8_t> Bytes(const CPosImage& enc) {
  return std::vector<std::uint8_t>(enc.GetBytes(), enc.GetBytes() + enc.GetLength());
}

TEST(PosImage, OneBlackPixelGivesTheExactCommand) {
  for (int method : {-1, 0, 1, 7}) {
    SCOPED_TRACE(method);
    CPosImageFacade enc;
    ASSERT_TRUE(enc.Load(FixturePath("black1x1.bmp").c_str(), true));
    enc.CreateNVImage("AB", 1, method);
    EXPECT_EQ(Bytes(enc), (std::vector<std::uint8_t>{0x1D, 0x38, 0x4C, 0x01, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34, 0x41,
                                                     0x42, 0x01, 0x08, 0x00, 0x01, 0x00, 0x31, 0x80}));
  }
}

TEST(PosImage, ScaledPictureHasWholeBytesPerRow) {
  // 535 x 400 becomes 383 x 287: 48 bytes a row, column 383 left blank.
  std::vector<std::uint8_t> levels(535 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 535; ++x) levels[y * 535 + x] = static_cast<std::uint8_t>((x + y) % 256);
  }
  CPosImageFacade enc;
  ASSERT_TRUE(LoadGray(enc, 535, 400, levels));
  enc.CreateNVImage("10", 384, 0);
  ASSERT_EQ(enc.GetLength(), 13794);
  const std::vector<std::uint8_t> b = Bytes(enc);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 18),
            (std::vector<std::uint8_t>{0x1D, 0x38, 0x4C, 0xD0, 0x35, 0x00, 0x00, 0x30, 0x43, 0x34, '1', '0', 0x01, 0x80,
                                       0x01, 0x1F, 0x01, 0x31}));
  int dots = 0;
  for (int y = 0; y < 287; ++y) {
    EXPECT_EQ(b[18 + y * 48 + 47] & 0x01, 0) << y;
    for (int i = 0; i < 48; ++i) dots += __builtin_popcount(b[18 + y * 48 + i]);
  }
  EXPECT_GT(dots, 0);
  EXPECT_LT(dots, 383 * 287);
}

TEST(PosImage, KeyCodesShorterThanTwoCharacters) {
  struct Case {
    const char* key;
    std::uint8_t kc1, kc2;
  };
  for (const Case& c : {Case{"7", 0x37, 0x00}, Case{"", 0x00, 0x00}, Case{nullptr, 0x00, 0x00}}) {
    CPosImageFacade enc;
    ASSERT_TRUE(enc.Load(FixturePath("black1x1.bmp").c_str(), true));
    enc.CreateNVImage(c.key, 1, 0);
    ASSERT_EQ(enc.GetLength(), 19);
    EXPECT_EQ(enc.GetBytes()[10], c.kc1);
    EXPECT_EQ(enc.GetBytes()[11], c.kc2);
  }
}

TEST(PosImage, TransparentPixelsPrintNothing) {
  for (int method : {-1, 0, 7}) {
    CPosImageFacade enc;
    ASSERT_TRUE(enc.Load(FixturePath("transparent.png").c_str(), true));
    enc.CreateNVImage("TP", 8, method);
    ASSERT_EQ(enc.GetLength(), 18 + 2);
    EXPECT_EQ(enc.GetBytes()[18], 0);
    EXPECT_EQ(enc.GetBytes()[19], 0);
  }
}

// A 32-bit bitmap with an alpha mask keeps its transparency as the same
// picture as PNG does: black, white, then transparent black columns print
// 11100000, not 11100011.
TEST(PosImage, BitmapAlphaPrintsLikePng) {
  for (int method : {-1, 0, 7}) {
    SCOPED_TRACE(method);
    CPosImageFacade bmp;
    CPosImageFacade png;
    ASSERT_TRUE(bmp.Load(FixturePath("alpha32.bmp").c_str(), true));
    ASSERT_TRUE(png.Load(FixturePath("alpha32.png").c_str(), true));
    ASSERT_TRUE(bmp.GetPicture()->HasAlpha());
    bmp.CreateNVImage("BA", 8, method);
    png.CreateNVImage("BA", 8, method);
    ASSERT_EQ(bmp.GetLength(), 18 + 2);
    EXPECT_EQ(Bytes(bmp), Bytes(png));
    EXPECT_EQ(bmp.GetBytes()[18], 0xE0);
    EXPECT_EQ(bmp.GetBytes()[19], 0xE0);
  }
  // Every alpha value 0 means the writer left them unused: opaque.
  CPosImageFacade unused;
  ASSERT_TRUE(unused.Load(FixturePath("alpha32_unused.bmp").c_str(), true));
  EXPECT_FALSE(unused.GetPicture()->HasAlpha());
  unused.CreateNVImage("BU", 8, -1);
  ASSERT_EQ(unused.GetLength(), 18 + 2);
  EXPECT_EQ(unused.GetBytes()[18], 0xE3);
}

// A logo exported with black strokes on a transparent background (whose
// colour is black too) prints its strokes, in every format that carries
// transparency and with or without dithering.
TEST(PosImage, TransparentLogoPrintsItsStrokes) {
  // Rows of 24 pixels (3 bytes): frame rows, side columns, a bar in row 3.
  const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x01, 0x80, 0x00, 0x01, 0x8F, 0xFF, 0xF1,
                                              0x80, 0x00, 0x01, 0x80, 0x00, 0x01, 0x80, 0x00, 0x01, 0xFF, 0xFF, 0xFF};
  for (const char* file :
       {"logo_transparent.png", "logo_transparent.gif", "logo_transparent.bmp", "logo_transparent.tif"}) {
    for (int method : {-1, 0, 1, 7}) {
      SCOPED_TRACE(std::string(file) + " method " + std::to_string(method));
      CPosImageFacade enc;
      ASSERT_TRUE(enc.Load(FixturePath(file).c_str(), true));
      ASSERT_TRUE(enc.GetPicture()->HasAlpha());
      enc.CreateNVImage("LG", 24, method);
      const std::vector<std::uint8_t> b = Bytes(enc);
      ASSERT_EQ(b.size(), 18 + expected.size());
      EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 18, b.end()), expected);
      EXPECT_FALSE(enc.LostEveryDot());
    }
  }
}

// A picture of one gray level prints when the level is dark, whatever path
// chooses its limit.
TEST(PosImage, SingleDarkLevelPrints) {
  struct Case {
    int level;
    bool dots;
  };
  for (const Case& c : {Case{0, true}, Case{100, true}, Case{128, true}, Case{129, false}, Case{200, false}}) {
    SCOPED_TRACE(c.level);
    CPosImageFacade enc;
    ASSERT_TRUE(LoadGray(enc, 8, 2, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(c.level))));
    enc.CreateNVImage("SL", 8, -1);
    ASSERT_EQ(enc.GetLength(), 18 + 2);
    EXPECT_EQ(enc.GetBytes()[18], c.dots ? 0xFF : 0x00);
    EXPECT_EQ(enc.GetBytes()[19], c.dots ? 0xFF : 0x00);
    EXPECT_FALSE(enc.LostEveryDot());
    // The same level as the threshold of a picture kept with its alpha plane.
    CPosImageFacade kept;
    ASSERT_TRUE(LoadGray(kept, 2, 1, {static_cast<std::uint8_t>(c.level), static_cast<std::uint8_t>(c.level)}));
    kept.Grayscale();
    ASSERT_TRUE(kept.GetPicture()->AlphaCreate());
    const int t = kept.ComputeDotThreshold();
    EXPECT_EQ(kept.PixelIsDot(0, 0, t), c.dots);
  }
}

// A picture whose dark parts vanish in the conversion says so, instead of
// being stored blank; one without dark parts is simply blank.
TEST(PosImage, ReportsAPictureThatLosesEveryDot) {
  // One black column in 100: scaled to 10 x 1, the picks miss it.
  std::vector<std::uint8_t> levels(100 * 2, 255);
  levels[5] = levels[105] = 0;
  CPosImageFacade thin;
  ASSERT_TRUE(LoadGray(thin, 100, 2, levels));
  thin.CreateNVImage("TH", 10, 0);
  ASSERT_EQ(thin.GetLength(), 18 + 2);
  EXPECT_TRUE(thin.LostEveryDot());
  CPosImageFacade white;
  ASSERT_TRUE(LoadGray(white, 8, 1, std::vector<std::uint8_t>(8, 255)));
  white.CreateNVImage("WH", 8, 0);
  EXPECT_FALSE(white.LostEveryDot());
  CPosImageFacade transparent;
  ASSERT_TRUE(transparent.Load(FixturePath("transparent.png").c_str(), true));
  transparent.CreateNVImage("TP", 8, 0);
  EXPECT_FALSE(transparent.LostEveryDot());
}

TEST(PosImage, AlphaDarkensBeforeTheComparison) {
  // Gray 40 opaque, and gray 40 at alpha 128 (counted as trunc(0.50196 x 40) = 20).
  CPosImageFacade enc;
  ASSERT_TRUE(enc.Load(FixturePath("alpha40.png").c_str(), true));
  const struct {
    int t;
    bool opaqueDot, halfDot;
  } cases[] = {{41, true, true}, {40, false, true}, {21, false, true}, {20, false, false}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(enc.PixelIsDot(0, 0, c.t), c.opaqueDot);
    EXPECT_EQ(enc.PixelIsDot(1, 0, c.t), c.halfDot);
  }
  enc.CreateGS8LNVImageData("AL", 21);
  ASSERT_EQ(enc.GetLength(), 19);
  EXPECT_EQ(enc.GetBytes()[18], 0x40);
}

TEST(PosImage, FailedConversionLeavesTheQueueEmpty) {
  CPosImageFacade enc;
  EXPECT_FALSE(enc.Load(FixturePath("text.bmp").c_str(), true));
  enc.CreateNVImage("AB", 384, 0);
  EXPECT_EQ(enc.GetLength(), 0);
}

TEST(PosImage, BlackAndWhitePicturePrintsItsBlackPixels) {
  // bw1.bmp: column 0 black, the rest white; 9 columns give 2 bytes a row.
  CPosImageFacade enc;
  ASSERT_TRUE(enc.Load(FixturePath("bw1.bmp").c_str(), true));
  enc.CreateNVImage("BW", 9, -1);
  ASSERT_EQ(enc.GetLength(), 18 + 6);
  const std::vector<std::uint8_t> b = Bytes(enc);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 18, b.end()),
            (std::vector<std::uint8_t>{0x80, 0x00, 0x80, 0x00, 0x80, 0x00}));
  EXPECT_EQ(b[13], 16);
  EXPECT_EQ(b[15], 3);
}

}  // namespace
