#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "nvimage/NvPreview.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(NvPreviewSize, ShowsNarrowPicturesAtTheirShareOfThePaper) {
  struct Case {
    int previewWidth, pictureWidth, pictureHeight, maxImageWidth;
    int width, height;
  };
  const Case cases[] = {
      {200, 100, 50, 384, 52, 26},     // 200 x 100 / 384
      {200, 300, 150, 384, 200, 100},  // wider than the preview: fills it
      {200, 200, 10, 384, 200, 10},    // exactly as wide
      {300, 576, 100, 576, 300, 52},   // the whole paper width
      {300, 100, 3, 832, 36, 1},       // heights are whole rows, rounded down
      {300, 1, 1, 832, 0, 0},          // too narrow to show
      {0, 100, 100, 384, 0, 0},        // no preview
  };
  for (const Case& c : cases) {
    const PreviewSize size = PreviewDisplaySize(c.previewWidth, c.pictureWidth, c.pictureHeight, c.maxImageWidth);
    EXPECT_EQ(size.width, c.width) << c.previewWidth << " " << c.pictureWidth << " " << c.maxImageWidth;
    EXPECT_EQ(size.height, c.height) << c.previewWidth << " " << c.pictureWidth << " " << c.maxImageWidth;
  }
}

class NvPreviewTest : public ::testing::Test {
 protected:
  // A gray picture of levels, 4 wide and 2 high, scaled 1:1 (576-dot paper
  // in a preview 576 wide).
  std::string Write(const char* name, std::uint8_t left, std::uint8_t right) {
    const auto path = store_.Dir() / name;
    std::ofstream f(path, std::ios::binary);
    f << "P5\n4 2\n255\n";
    for (int row = 0; row < 2; ++row) f << left << left << right << right;
    return path.string();
  }
  static std::uint32_t Gray(int level) { return 0xFF000000u | static_cast<std::uint32_t>(level) * 0x010101u; }

  TestEnv store_{"preview"};
  CNvPreview preview_;
};

// The slider at 40 lifts every channel by 102 (40 x 255 / 100), up to 255.
TEST_F(NvPreviewTest, SliderLiftsEveryChannel) {
  const std::string path = Write("gray.pgm", 20, 200);
  PreviewBitmap bitmap;
  ASSERT_TRUE(preview_.Render(path, 576, 576, 40, bitmap));
  ASSERT_EQ(bitmap.width, 4);
  ASSERT_EQ(bitmap.height, 2);
  EXPECT_EQ(bitmap.pixels[0], Gray(122));
  EXPECT_EQ(bitmap.pixels[3], Gray(255));
  ASSERT_TRUE(preview_.Render(path, 576, 576, 0, bitmap));
  EXPECT_EQ(bitmap.pixels[0], Gray(20));
  EXPECT_EQ(bitmap.pixels[3], Gray(200));
  // Transparent parts show the preview's white.
  ASSERT_TRUE(preview_.Render(FixturePath("transparent.png"), 576, 576, 0, bitmap));
  ASSERT_FALSE(bitmap.pixels.empty());
  EXPECT_EQ(bitmap.pixels[0], Gray(255));
  EXPECT_FALSE(preview_.Render(FixturePath("text.bmp"), 576, 576, 0, bitmap));
  EXPECT_TRUE(bitmap.pixels.empty());
}

// The decoded picture is kept while the file stays as it was: moving the
// slider does not decode again, a changed file does, and the result is the
// same as from a fresh decode.
TEST_F(NvPreviewTest, KeepsThePictureWhileTheFileIsUnchanged) {
  const std::string path = Write("kept.pgm", 10, 90);
  PreviewBitmap first, again;
  ASSERT_TRUE(preview_.Render(path, 576, 576, 10, first));
  for (int position = 0; position <= 100; position += 25) ASSERT_TRUE(preview_.Render(path, 576, 576, position, again));
  EXPECT_EQ(preview_.DecodeCount(), 1);

  // The same size, another modification time: decoded afresh.
  Write("kept.pgm", 30, 90);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
  ASSERT_TRUE(preview_.Render(path, 576, 576, 10, again));
  EXPECT_EQ(preview_.DecodeCount(), 2);
  EXPECT_EQ(again.pixels[0], Gray(55));
  CNvPreview fresh;
  PreviewBitmap freshBitmap;
  ASSERT_TRUE(fresh.Render(path, 576, 576, 10, freshBitmap));
  EXPECT_EQ(again.pixels, freshBitmap.pixels);

  // Another preview width is another picture.
  ASSERT_TRUE(preview_.Render(path, 288, 576, 10, again));
  EXPECT_EQ(again.width, 2);
  EXPECT_EQ(preview_.DecodeCount(), 3);
  // A file that went away shows nothing.
  std::filesystem::remove(path);
  EXPECT_FALSE(preview_.Render(path, 288, 576, 10, again));
}

}  // namespace

namespace {

// Gray levels of a preview bitmap (its red channel), row by row.
std::vector<int> Levels(const PreviewBitmap& bitmap) {
  std::vector<int> out;
  for (std::uint32_t p : bitmap.pixels) out.push_back(static_cast<int>((p >> 16) & 0xFF));
  return out;
}

// The printed preview shows the dots a download stores: the transparent
// logo's strokes, one pixel a dot on paper as wide as the preview; on a
// preview half as wide each pixel is as dark as its share of dots; the
// slider brightens before the conversion, as a download does.
TEST(NvPrintedPreview, ShowsTheDownloadsDots) {
  CNvPreview preview;
  PreviewBitmap bitmap;
  const std::string logo = FixturePath("logo_transparent.png");
  ASSERT_TRUE(preview.RenderPrinted(logo, 24, 24, 0, 0, bitmap));
  ASSERT_EQ(bitmap.width, 24);
  ASSERT_EQ(bitmap.height, 8);
  std::vector<int> row3(24, 255);
  for (int x = 4; x < 20; ++x) row3[x] = 0;
  row3[0] = row3[23] = 0;
  const std::vector<int> levels = Levels(bitmap);
  EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 24), std::vector<int>(24, 0));
  EXPECT_EQ(std::vector<int>(levels.begin() + 3 * 24, levels.begin() + 4 * 24), row3);

  // 12 x 4 on paper of 24 dots: each pixel covers 2 x 2 dots.
  ASSERT_TRUE(preview.RenderPrinted(logo, 12, 24, 0, 0, bitmap));
  ASSERT_EQ(bitmap.width, 12);
  ASSERT_EQ(bitmap.height, 4);
  EXPECT_EQ(Levels(bitmap)[0], 255 - 3 * 255 / 4);   // the corner: 3 dots of 4
  EXPECT_EQ(Levels(bitmap)[12 + 5], 255 - 255 / 2);  // the bar's row and the one below it
  EXPECT_EQ(preview.DecodeCount(), 1);

  ASSERT_TRUE(preview.RenderPrinted(logo, 24, 24, 100, 0, bitmap));
  EXPECT_EQ(Levels(bitmap), std::vector<int>(24 * 8, 255));
  EXPECT_FALSE(preview.RenderPrinted(FixturePath("text.bmp"), 24, 24, 0, 0, bitmap));
  EXPECT_TRUE(bitmap.pixels.empty());
}

}  // namespace
