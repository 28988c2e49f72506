/*
 * Tests for CTRVImage: decoding each file format upright with its transparency, refusing bad
 * files, resolving relative paths, nearest-neighbour resizing, grayscale and brightness,
 * dithering, global thresholds and adaptive binarization. Most cases build small gray or colour
 * pictures in memory with LoadGray or LoadColour and read the result back as palette indexes with
 * Indexes. The error-diffusion methods are checked against ReferenceDiffusion, an int model built
 * from neighbour tables of offsets and weights. The threshold tests compute their expected masks
 * with ThresholdFromHistogram, the same function the picture methods are measured against.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ImageTestUtil.h"
#include "nvimage/GlobalThreshold.h"
#include "nvimage/TRVImage.h"
#include "platform/Files.h"

namespace {

// One orientation fixture: its file name and how many source pixels stand for one cell of the 6 x
// 4 pattern.
struct OrientCase {
  const char* file;
  int scale;  // the lossy copies are 8 times larger
};

// Every decoder yields the top row first and column 0 on the left: the
// orientation picture has a black top-left pixel and rows red, green, blue,
// white from the top.
TEST(TRVImageLoad, DecodesEveryFormatUpright) {
  // Sampling at s / 2 reads a single pixel when the scale is 1 and the middle of each 8 x 8 cell
  // when it is 8, away from the edges that lossy coding blurs.
  const OrientCase cases[] = {
      {"orient24.bmp", 1}, {"orient24_topdown.bmp", 1}, {"orient8.bmp", 1}, {"orient4.bmp", 1}, {"orient_rle8.bmp", 1},
      {"orient.png", 1},   {"orient.ppm", 1},           {"orient.gif", 1},  {"orient.tif", 1},  {"orient.mng", 1},
      {"orient.jpg", 8},   {"orient.jp2", 8},           {"orient.j2k", 8}};
  for (const OrientCase& c : cases) {
    SCOPED_TRACE(c.file);
    CTRVImage image;
    ASSERT_TRUE(image.Load(FixturePath(c.file).c_str(), true));
    ASSERT_EQ(image.GetWidth(), 6 * c.scale);
    ASSERT_EQ(image.GetHeight(), 4 * c.scale);
    const CxImage* p = image.GetPicture();
    const int s = c.scale;
    const RgbQuad corner = p->GetPixelColor(s / 2, s / 2);
    // A channel sum under 60 allows lossy noise around pure black; 255 x 3 = 765 is the most the
    // sum can reach.
    EXPECT_LT(corner.red + corner.green + corner.blue, 60);
    // Column 5 is the rightmost cell, whose four rows from the top must read red, green, blue and
    // white.
    const int x = 5 * s + s / 2;
    const RgbQuad red = p->GetPixelColor(x, s / 2);
    const RgbQuad green = p->GetPixelColor(x, s + s / 2);
    const RgbQuad blue = p->GetPixelColor(x, 2 * s + s / 2);
    const RgbQuad white = p->GetPixelColor(x, 3 * s + s / 2);
    EXPECT_GT(red.red, 200);
    EXPECT_LT(red.green, 60);
    EXPECT_GT(green.green, 200);
    EXPECT_LT(green.red, 60);
    EXPECT_GT(blue.blue, 200);
    EXPECT_LT(blue.green, 60);
    EXPECT_GT(white.red + white.green + white.blue, 700);
  }
}

TEST(TRVImageLoad, GrayJpegIsAGrayPicture) {
  CTRVImage image;
  ASSERT_TRUE(image.Load(FixturePath("orient_gray.jpg").c_str(), true));
  // A gray JPEG stays an 8-bit gray palette picture instead of being widened to colour.
  EXPECT_EQ(image.GetPicture()->GetBpp(), 8);
  EXPECT_TRUE(image.GetPicture()->IsGrayScale());
}

// Bad files fail cleanly and leave the last good size in place.
TEST(TRVImageLoad, RefusesBadFiles) {
  CTRVImage image;
  ASSERT_TRUE(image.Load(FixturePath("orient24.bmp").c_str(), true));
  // The list mixes headers that claim huge sizes, truncated data, a file that is not a picture and
  // a file that does not exist; each one must fail.
  for (const char* name : {"text.bmp", "huge_header.bmp", "huge_header.png", "truncated.bmp", "truncated.png",
                           "truncated.jpg", "truncated.mng", "no_such_file.bmp", "make_fixtures.py"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(image.Load(FixturePath(name).c_str(), true));
    // After a failed load the picture is invalid, yet the size reported is still the 6 x 4 of the
    // last good load, and Convert refuses to run.
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_FALSE(image.Convert(384, 0));
  }
  EXPECT_FALSE(image.Load("", true));
  EXPECT_FALSE(image.Load(nullptr, true));
}

// A path that is not complete is taken from the program's folder.
TEST(TRVImageLoad, RelativePathsStartAtTheProgramFolder) {
  // The process id in the name keeps test runs that share the program folder from writing over
  // each other's copy.
  const std::string name = "nvimage-relative-" + std::to_string(::getpid()) + ".bmp";
  const std::string copy = platform::ProgramFolder() + "/" + name;
  {
    std::ifstream in(FixturePath("orient24.bmp"), std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  CTRVImage image;
  // The picture is loaded by its bare name with false as the second argument, so it has to be
  // found through the program folder.
  EXPECT_TRUE(image.Load(name.c_str(), false));
  EXPECT_EQ(image.GetWidth(), 6);
  // The checks above use EXPECT rather than ASSERT, so they never return early and the copy is
  // always removed.
  std::remove(copy.c_str());
}

TEST(TRVImageLoad, ReadsTransparency) {
  CTRVImage png;
  ASSERT_TRUE(png.Load(FixturePath("transparent.png").c_str(), true));
  ASSERT_TRUE(png.GetPicture()->HasAlpha());
  // Transparency is read from the reserved channel of each pixel; 0 there means fully transparent.
  EXPECT_EQ(png.GetPicture()->GetPixelColor(3, 1).reserved, 0);

  CTRVImage palette;
  // A palette PNG with per-entry transparency: entry 0 is opaque, while entry 1 is transparent but
  // keeps its colour, red 255.
  ASSERT_TRUE(palette.Load(FixturePath("palette_trns.png").c_str(), true));
  ASSERT_TRUE(palette.GetPicture()->HasAlpha());
  EXPECT_EQ(palette.GetPicture()->GetPixelColor(0, 0).reserved, 255);
  EXPECT_EQ(palette.GetPicture()->GetPixelColor(1, 0).reserved, 0);
  EXPECT_EQ(palette.GetPicture()->GetPixelColor(1, 0).red, 255);

  CTRVImage gif;
  ASSERT_TRUE(gif.Load(FixturePath("transparent.gif").c_str(), true));
  ASSERT_TRUE(gif.GetPicture()->HasAlpha());
  EXPECT_EQ(gif.GetPicture()->GetPixelColor(0, 0).reserved, 0);
}

TEST(TRVImageLoad, AlphaSurvivesEveryConversion) {
  CTRVImage image;
  ASSERT_TRUE(image.Load(FixturePath("alpha40.png").c_str(), true));
  // alpha40.png scaled to 4 columns comes out 4 x 2. The pixel at (3, 1) must still carry alpha
  // 128 after the resize, a dither and a grayscale conversion.
  image.Resize(4);
  ASSERT_EQ(image.GetWidth(), 4);
  ASSERT_EQ(image.GetHeight(), 2);
  image.Dither(DitherFloydSteinberg);
  ASSERT_TRUE(image.GetPicture()->HasAlpha());
  image.Grayscale();
  ASSERT_TRUE(image.GetPicture()->HasAlpha());
  EXPECT_EQ(image.GetPicture()->GetPixelColor(0, 0).reserved, 255);
  EXPECT_EQ(image.GetPicture()->GetPixelColor(3, 1).reserved, 128);
}

// The width ratio truncates to 383 columns. The height follows as 400 x 383 / 535 = 287.1, which
// truncates to 287.
TEST(TRVImageResize, FollowsTheDoubleAndSinglePrecisionSteps) {
  // 384 / 535 in double precision times 535 is 383.99999999999994.
  CTRVImage wide;
  ASSERT_TRUE(LoadGray(wide, 535, 400, std::vector<std::uint8_t>(535 * 400, 77)));
  wide.Resize(384);
  EXPECT_EQ(wide.GetWidth(), 383);
  EXPECT_EQ(wide.GetHeight(), 287);
  EXPECT_EQ(wide.GetPicture()->GetWidth(), 383);

  // Nearest neighbour: 10 columns to 4 takes columns 0, 2 (2.5), 5, 7 (7.5);
  // the height 10 x 0.4 = 4.
  std::vector<std::uint8_t> levels;
  for (int y = 0; y < 10; ++y) {
    // Level 10 x y + x makes each index name its source pixel, so the indexes show which columns
    // and rows were picked.
    for (int x = 0; x < 10; ++x) levels.push_back(static_cast<std::uint8_t>(10 * y + x));
  }
  CTRVImage small;
  ASSERT_TRUE(LoadGray(small, 10, 10, levels));
  small.Resize(4);
  // The rows follow the same picks as the columns: 0, 2, 5 and 7.
  EXPECT_EQ(Indexes(small), (std::vector<int>{0, 2, 5, 7, 20, 22, 25, 27, 50, 52, 55, 57, 70, 72, 75, 77}));
  EXPECT_TRUE(small.GetPicture()->IsGrayScale());
}

TEST(TRVImageResize, SameWidthIsKeptAndThinPicturesKeepARow) {
  CTRVImage same;
  ASSERT_TRUE(LoadGray(same, 3, 2, {1, 2, 3, 4, 5, 6}));
  const CxImage* before = same.GetPicture();
  same.Resize(3);
  // With the width unchanged no new picture is made; the pointer stays the same.
  EXPECT_EQ(same.GetPicture(), before);
  EXPECT_EQ(Indexes(same), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // 10 x 1 scaled to 4 columns would have 0 rows; it keeps one.
  CTRVImage thin;
  ASSERT_TRUE(LoadGray(thin, 10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  thin.Resize(4);
  // 1 x 4 / 10 = 0.4 rows would truncate to 0, so the height is held at one row.
  EXPECT_EQ(thin.GetHeight(), 1);
  EXPECT_EQ(Indexes(thin), (std::vector<int>{0, 2, 5, 7}));
}

TEST(TRVImageColour, GrayscaleAndBrightness) {
  CTRVImage image;
  // Four pixels as RGB triples: pure red, pure green, pure blue and (10, 200, 250).
  ASSERT_TRUE(LoadColour(image, 4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 250}));
  CTRVImage bright;
  ASSERT_TRUE(LoadColour(bright, 4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 250}));
  image.Grayscale();
  EXPECT_EQ(image.GetPicture()->GetBpp(), 8);
  EXPECT_TRUE(image.GetPicture()->IsGrayScale());
  // The weights 306 + 601 + 117 add up to 1024, so shifting right by 10 divides by 1024. Red gives
  // 255 x 306 >> 10 = 76; the last pixel gives 152510 >> 10 = 148.
  EXPECT_EQ(Indexes(image), (std::vector<int>{76, 149, 29, (306 * 10 + 601 * 200 + 117 * 250) >> 10}));

  // Brightness adds 20 to each channel and clips at 255: 10 becomes 30, 200 becomes 220 and 250
  // becomes 255, while red 255 stays 255.
  bright.SetBrightness(20);
  const RgbQuad c = bright.GetPicture()->GetPixelColor(3, 0);
  EXPECT_EQ(c.red, 30);
  EXPECT_EQ(c.green, 220);
  EXPECT_EQ(c.blue, 255);
  EXPECT_EQ(bright.GetPicture()->GetPixelColor(0, 0).red, 255);

  // Palette pictures brighten their palette; gray entries stay gray.
  CTRVImage gray;
  ASSERT_TRUE(LoadGray(gray, 2, 1, {0, 250}));
  // Only the palette entries change: entry 0 becomes 10 and entry 250 becomes 255, while the
  // indexes stay 0 and 250. Grayscale then maps each index to its brightened level.
  gray.SetBrightness(10);
  EXPECT_EQ(gray.GetPicture()->GetPixelColor(0, 0).green, 10);
  EXPECT_EQ(gray.GetPicture()->GetPixelColor(1, 0).blue, 255);
  EXPECT_EQ(Indexes(gray), (std::vector<int>{0, 250}));
  gray.Grayscale();
  EXPECT_EQ(Indexes(gray), (std::vector<int>{10, 255}));
}

// An independent model of error diffusion written from the neighbour tables
// as rows of weights, on an int working plane.
struct Neighbour {
  // A neighbour's offset from the current pixel and its share of the error, in units of the
  // method's divisor.
  int dx, dy, w;
};
// Scans row by row from the left. A level above 128 prints white (1) and passes on p - 255; any
// other prints black (0) and passes on p. Each neighbour inside the picture gains e x w / divisor,
// truncated toward zero and then clipped to 0..255. No dy is negative, so only the right, left and
// bottom edges are checked.
std::vector<int> ReferenceDiffusion(int width, int height, std::vector<int> v, int divisor,
                                    const std::vector<Neighbour>& ns) {
  std::vector<int> out(v.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int& p = v[y * width + x];
      const int e = p > 128 ? p - 255 : p;
      out[y * width + x] = p > 128 ? 1 : 0;
      for (const Neighbour& n : ns) {
        const int nx = x + n.dx, ny = y + n.dy;
        if (nx < 0 || nx >= width || ny >= height) continue;
        int& q = v[ny * width + nx];
        q += (e * n.w) / divisor;
        q = q < 0 ? 0 : (q > 255 ? 255 : q);
      }
    }
  }
  return out;
}
// Appends one row of weights at dy = row, starting at dx = from and moving step columns per
// weight. For example Rows({}, 1, -3, {12, 26, 30, 16}, 2) places them at dx -3, -1, 1 and 3.
std::vector<Neighbour> Rows(std::vector<Neighbour> right, int row, int from, std::vector<int> weights, int step = 1) {
  for (int w : weights) {
    right.push_back({from, row, w});
    from += step;
  }
  return right;
}

TEST(TRVImageDither, ErrorDiffusionMethodsMatchTheirTables) {
  struct Method {
    int method;
    int divisor;
    std::vector<Neighbour> ns;
  };
  const std::vector<Method> methods = {
      {0, 16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
      {2, 32, Rows({{1, 0, 8}, {2, 0, 4}}, 1, -2, {2, 4, 8, 4, 2})},
      {3, 42, Rows(Rows({{1, 0, 8}, {2, 0, 4}}, 1, -2, {2, 4, 8, 4, 2}), 2, -2, {1, 2, 4, 2, 1})},
      {4, 48, Rows(Rows({{1, 0, 7}, {2, 0, 5}}, 1, -2, {3, 5, 7, 5, 3}), 2, -2, {1, 3, 5, 3, 1})},
      {5, 32, Rows(Rows({{1, 0, 5}, {2, 0, 3}}, 1, -2, {2, 4, 5, 4, 2}), 2, -1, {2, 3, 2})},
      {6, 200,
       Rows(Rows(Rows({{2, 0, 32}}, 1, -3, {12, 26, 30, 16}, 2), 2, -2, {12, 26, 12}, 2), 3, -3, {5, 12, 12, 5}, 2)},
  };
  // Wide pictures take the unchecked inner path, narrow ones only the edges.
  const std::pair<int, int> sizes[] = {{23, 9}, {61, 7}, {1, 5}, {2, 3}, {5, 4}, {7, 2}};
  // The 23 and 61 wide pictures reach pixels whose neighbours all lie inside; widths 1 to 7 meet
  // only edge cases.
  for (const auto& [w, h] : sizes) {
    std::vector<std::uint8_t> levels;
    for (int y = 0; y < h; ++y) {
      // Division binds before ^, so each level is a horizontal ramp XORed with 7 y. This gives
      // varied levels on every row.
      for (int x = 0; x < w; ++x) levels.push_back(static_cast<std::uint8_t>((x * 255) / 22 ^ (y * 7)));
    }
    for (const Method& m : methods) {
      SCOPED_TRACE(testing::Message() << "method " << m.method << " on " << w << " x " << h);
      CTRVImage image;
      ASSERT_TRUE(LoadGray(image, w, h, levels));
      image.Dither(m.method);
      ASSERT_EQ(image.GetPicture()->GetBpp(), 1);
      // Index 0 must be the black entry, so that the model's 0 for black compares directly with
      // the indexes.
      EXPECT_EQ(image.GetPicture()->GetPixelColor(0, 0).red, 0);
      EXPECT_EQ(Indexes(image),
                ReferenceDiffusion(w, h, std::vector<int>(levels.begin(), levels.end()), m.divisor, m.ns));
    }
  }
}

TEST(TRVImageDither, HandWorkedCases) {
  // Floyd-Steinberg on level 128: black, then 128 + 56 = 184 turns white.
  CTRVImage fs;
  ASSERT_TRUE(LoadGray(fs, 2, 1, {128, 128}));
  fs.Dither(DitherFloydSteinberg);
  EXPECT_EQ(Indexes(fs), (std::vector<int>{0, 1}));

  struct Case {
    int method;
    int level;
    std::vector<int> firstRows;  // 4 x 2
  };
  const Case cases[] = {
      {DitherOrdered, 255, {1, 1, 1, 1, 1, 1, 1, 1}}, {DitherOrdered, 128, {1, 0, 1, 0, 0, 1, 0, 1}},  // d = 8
      {DitherOrdered, 0, {0, 0, 0, 0, 0, 0, 0, 0}},   {DitherBayer, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {DitherBayer, 255, {1, 1, 1, 1, 1, 1, 1, 1}},   {DitherBayer, 100, {1, 0, 1, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " at " << c.level);
    CTRVImage image;
    ASSERT_TRUE(LoadGray(image, 4, 2, std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(c.level))));
    image.Dither(c.method);
    EXPECT_EQ(Indexes(image), c.firstRows);
  }
}

// The 1-bit fixture has a black and white palette that is not treated as grayscale; Dither leaves
// it at 1 bit.
TEST(TRVImageDither, ConvertHandlesBlackAndWhitePictures) {
  CTRVImage image;
  ASSERT_TRUE(image.Load(FixturePath("bw1.bmp").c_str(), true));
  ASSERT_EQ(image.GetPicture()->GetBpp(), 1);
  ASSERT_FALSE(image.GetPicture()->IsGrayScale());
  image.Dither(DitherBayer);  // unchanged
  ASSERT_EQ(image.GetPicture()->GetBpp(), 1);
  // Convert turns it into 8-bit gray, with black as 0 and white as 255.
  ASSERT_TRUE(image.Convert(9, 12));
  EXPECT_EQ(image.GetPicture()->GetBpp(), 8);
  EXPECT_TRUE(image.GetPicture()->IsGrayScale());
  const std::vector<int> all = Indexes(image);
  const std::vector<int> row0(all.begin(), all.begin() + 9);
  EXPECT_EQ(row0, (std::vector<int>{0, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(GlobalThreshold, Cases) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> levels;  // (level, count)
    int expected;
  };
  // A histogram with no pixels gives -1. One lone level L above 0 gives L - 1, and level 0 gives
  // 0.
  const Case cases[] = {
      {"empty", {}, -1},
      {"only level 0", {{0, 5}}, 0},
      {"only level 200", {{200, 5}}, 199},
      // Otsu and entropy take t = 10 first, minimum error finds no t (zero
      // variances), balance of moments t = 15: (10 + 10 + 15) / 3 = 11.
      {"two single pixels", {{10, 1}, {20, 1}}, 11},
      // A result on gmin is replaced by the midpoint.
      {"neighbour levels", {{100, 3}, {101, 1}}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t hist[256] = {};
    for (auto [level, count] : c.levels) hist[level] = count;
    EXPECT_EQ(ThresholdFromHistogram(hist), c.expected);
  }
  // Two far-apart levels must be split strictly between them.
  std::int64_t twoLevels[256] = {};
  twoLevels[0] = 50;
  twoLevels[255] = 70;
  const int t = ThresholdFromHistogram(twoLevels);
  EXPECT_GT(t, 0);
  EXPECT_LT(t, 255);
}

TEST(GlobalThreshold, WorksOnEightBitPicturesAndRegions) {
  CTRVImage image;
  ASSERT_TRUE(LoadGray(image, 4, 1, {200, 200, 0, 255}));
  // The first region covers the two 200 pixels and matches the single-level case, 199. The second
  // gives -1.
  EXPECT_EQ(image.ComputeGlobalThreshold(ImageRegion{0, 0, 2, 1}), 199);
  EXPECT_EQ(image.ComputeGlobalThreshold(ImageRegion{2, 0, 2, 1}), -1);
  const int whole = image.ComputeGlobalThreshold();
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, 255);

  CTRVImage colour;
  ASSERT_TRUE(LoadColour(colour, 1, 1, {1, 2, 3}));
  // A colour picture and a picture never loaded both give -1 instead of a threshold.
  EXPECT_EQ(colour.ComputeGlobalThreshold(), -1);
  CTRVImage empty;
  EXPECT_EQ(empty.ComputeGlobalThreshold(), -1);
}

TEST(BinarizeAdaptive, BlendsBlockThresholdsBilinearly) {
  // Uniform pictures: a dark level (128 or less) prints black, a light one
  // stays white.
  for (const auto& [level, index] : {std::pair{100, 0}, std::pair{128, 0}, std::pair{129, 1}, std::pair{200, 1}}) {
    SCOPED_TRACE(level);
    CTRVImage uniform;
    // A 70 x 70 uniform picture: level 128 or below becomes index 0 (black), anything above
    // becomes 1.
    ASSERT_TRUE(LoadGray(uniform, 70, 70, std::vector<std::uint8_t>(70 * 70, static_cast<std::uint8_t>(level))));
    ASSERT_TRUE(uniform.BinarizeAdaptive());
    EXPECT_EQ(Indexes(uniform), std::vector<int>(70 * 70, index));
  }
  CTRVImage black;
  ASSERT_TRUE(LoadGray(black, 3, 3, std::vector<std::uint8_t>(9, 0)));
  ASSERT_TRUE(black.BinarizeAdaptive());
  EXPECT_EQ(Indexes(black), std::vector<int>(9, 0));

  // Two blocks side by side: a ramp 140..203 and a flat 200. The mask rises
  // linearly across the first block from its blend to the second's, so the
  // ramp turns black where the mask overtakes it.
  std::vector<std::uint8_t> levels(128, 200);
  for (int x = 0; x < 64; ++x) levels[x] = static_cast<std::uint8_t>(140 + x);
  std::int64_t whole[256] = {};
  std::int64_t left[256] = {};
  for (int x = 0; x < 128; ++x) ++whole[levels[x]];
  for (int x = 0; x < 64; ++x) ++left[levels[x]];
  // Each block's mask is the mean of its own threshold and the whole-picture threshold g. The flat
  // 200 block has threshold 199, as in the single-level case.
  const int g = ThresholdFromHistogram(whole);
  const int m0 = static_cast<int>(0.5 * ThresholdFromHistogram(left) + 0.5 * g);
  const int m1 = static_cast<int>(0.5 * 199 + 0.5 * g);
  CTRVImage two;
  ASSERT_TRUE(LoadGray(two, 128, 1, levels));
  ASSERT_TRUE(two.BinarizeAdaptive());
  ASSERT_EQ(two.GetPicture()->GetBpp(), 1);
  const std::vector<int> bits = Indexes(two);
  int changes = 0;
  for (int x = 0; x < 128; ++x) {
    // f runs from 0 to 63/64 across the first block, so its limit moves from m0 toward m1. The
    // second block uses m1 unchanged.
    const double f = (x % 64) / 64.0;
    const int limit = x < 64 ? static_cast<int>(m0 * (1 - f) + m1 * f) : m1;
    EXPECT_EQ(bits[x], levels[x] > limit ? 1 : 0) << x;
    // Counting flips between neighbouring pixels shows the ramp crosses the mask exactly once.
    if (x > 0 && bits[x] != bits[x - 1]) ++changes;
  }
  // The ramp starts below the mask and crosses it once; the flat block stays white.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(bits[127], 1);
}

}  // namespace
