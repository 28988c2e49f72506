/*
 * Checks how a bitmap file becomes the printer's NV store command and that the command reaches the
 * printer intact. The first tests exercise the size and brightness-mask rules, which files load,
 * and the two-byte length limit, without a printer. The download test builds the command two ways,
 * directly and through CClassicNv, and expects identical bytes. It then sends the command to the
 * printer simulator and compares the raster the simulator stored with one recomputed here from the
 * same bands and mask. The download test runs once over a pseudo-terminal and once over TCP.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "classic/ClassicBitmap.h"
#include "classic/ClassicNv.h"
#include "classic/ClassicUtil.h"
#include "tests/classic/ClassicSim.h"
#include "tests/classic/WriteBmp.h"

namespace {

// Sixteen mask cells indexed row + 4 x column of a 4 x 4 tile. A cell is cleared when its value is
// below brightness x 16 / 100.
constexpr int kTable[16] = {16, 8, 14, 6, 12, 4, 10, 2, 9, 1, 11, 3, 13, 5, 15, 7};

struct Rgb {
  int r, g, b;
};

// Black, then a colour with one channel just below 226 (prints), then 226
// gray (does not).
Rgb ThreeBands(int x) {
  // Source columns 0-199 are black, 200-399 take the second colour and 400 onwards the gray. A
  // 600-wide source therefore ends in a gray band that never prints.
  if (x < 200) return {0, 0, 0};
  if (x < 400) return {240, 225, 240};
  return {226, 226, 226};
}

// The image the simulator stored under a key, from its state: "raster" hex.
std::string StoredRaster(const std::string& state) {
  // Takes the first quoted value after the colon that follows "raster". It returns an empty string
  // when the state has no such key.
  const std::size_t at = state.find("\"raster\"");
  if (at == std::string::npos) return "";
  const std::size_t open = state.find('"', state.find(':', at) + 1);
  const std::size_t close = state.find('"', open + 1);
  return state.substr(open + 1, close - open - 1);
}

// Lower-case hex, two digits a byte, high nibble first, so {0xAB, 0x01} gives "ab01" for
// comparison with the stored raster text.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace

TEST(ClassicBitmapRules, EntrySizeAndMask) {
  // The width is cut to 576 and rounded up to whole bytes before multiplying by the height. So 600
  // gives 72 bytes a row, and 9 gives (9 + 7) / 8 = 2.
  EXPECT_EQ(classic::BitmapEntrySize(600, 40), 72 * 40);
  EXPECT_EQ(classic::BitmapEntrySize(9, 3), 2 * 3);
  EXPECT_EQ(classic::BitmapEntrySize(576, 1), 72);

  // Brightness 0 clears nothing, 50 (t = 8) the cells holding 1 to 7, 100 (t = 16) all but 16.
  const struct {
    int brightness;
    int cleared;
  } cases[] = {{0, 0}, {6, 0}, {7, 0}, {50, 7}, {99, 14}, {100, 15}};
  for (const auto& c : cases) {
    const auto mask = classic::BrightnessMaskCleared(c.brightness);
    int n = 0;
    for (int i = 0; i < 16; ++i) {
      n += mask[static_cast<std::size_t>(i)] ? 1 : 0;
      EXPECT_EQ(mask[static_cast<std::size_t>(i)], kTable[i] < c.brightness * 16 / 100);
    }
    EXPECT_EQ(n, c.cleared) << c.brightness;
  }
}

TEST(ClassicBitmapRules, OnlyWindowsBitmapsLoad) {
  TestEnv env("classic-bmp");
  const std::string bmp = (env.Dir() / "ok.bmp").string();
  ASSERT_TRUE(WriteBmp24(bmp, 8, 2, ThreeBands));
  std::vector<std::uint8_t> command;
  EXPECT_EQ(classic::PrepareBitmapCommand(bmp.c_str(), 0, "AB", command), ResultDone);

  // A PNG under a bitmap's name, a cut-off bitmap and a missing file do not load.
  const std::string png = (env.Dir() / "png.bmp").string();
  std::filesystem::copy_file(std::string(VELMARA_SOURCE_DIR) + "/tests/nvimage/fixtures/orient.png", png);
  const std::string cut = (env.Dir() / "cut.bmp").string();
  std::filesystem::copy_file(bmp, cut);
  // Cut to 60 bytes, so the file is shorter than the 8 x 2 bitmap first written. It must be
  // refused rather than read short.
  std::filesystem::resize_file(cut, 60);
  for (const std::string& path : {png, cut, (env.Dir() / "none.bmp").string()}) {
    EXPECT_EQ(classic::PrepareBitmapCommand(path.c_str(), 0, "AB", command), classic::kBitmapNotLoaded) << path;
    // A refused file leaves the output vector empty rather than partly filled.
    EXPECT_TRUE(command.empty());
  }
  // A key code of another length builds no command.
  EXPECT_EQ(classic::PrepareBitmapCommand(bmp.c_str(), 0, "A", command), ResultKeyCodeTooShort);
}

// 576 dots are 72 bytes a row: 910 rows fit the command's two-byte count
// with its 11 parameter bytes, 911 do not and give 402 with no record.
TEST(ClassicBitmapRules, RasterBeyondTheCommandCountIsRefused) {
  TestEnv env("classic-bmp");
  CClassicNv nv;
  // Rows of 576 dots are 72 bytes. 11 + 72 x 910 = 65531 fits 65535, while 11 + 72 x 911 = 65603
  // does not.
  for (const int rows : {910, 911}) {
    const std::string path = (env.Dir() / ("tall" + std::to_string(rows) + ".bmp")).string();
    ASSERT_TRUE(WriteBmp24(path, 576, rows, ThreeBands));
    const std::unique_ptr<NvImageEntry> entry = nv.CreateImageEntry(1, XStringA(path.c_str()), 0);
    ASSERT_NE(entry, nullptr);
    // Cleared on each pass so the item count below reflects only this entry.
    nv.ClearDownloadItems();
    EXPECT_EQ(nv.PrepareDownloadItem(*entry, "AB"), rows == 910 ? ResultDone : ResultKeyCodeTooShort) << rows;
    EXPECT_EQ(nv.m_downloadItems.size(), rows == 910 ? 1U : 0U) << rows;
  }
}

using ClassicBitmapDownload = ClassicSim;

// A 600-pixel-wide bitmap goes to the printer 576 dots wide; with
// brightness 50 the mask cells holding 1 to 7 are never printed.
TEST_P(ClassicBitmapDownload, WideBitmapWithBrightnessMask) {
  Start();
  const std::string path = (env_.Dir() / "wide.bmp").string();
  ASSERT_TRUE(WriteBmp24(path, 600, 40, ThreeBands));
  std::vector<std::uint8_t> command;
  ASSERT_EQ(classic::PrepareBitmapCommand(path.c_str(), 50, "A1", command), ResultDone);

  const int width = 576;
  // 40 x 576 / 600 = 38.4, truncated to 38 rows. That is small enough to fit the single height
  // byte in the header.
  const int height = 40 * 576 / 600;  // 38
  const int rowBytes = 72;
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(rowBytes * height), 0);
  int maskedDots = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Same tile indexing as the mask test. Brightness 50 gives t = 8, so a dot survives only
      // where its cell holds 8 or more.
      const int cell = kTable[(y % 4) + 4 * (x % 4)];
      // Maps printer dot x back to source column x x 600 / 576. A dot prints when red or green is
      // below 226, which leaves the gray band unprinted.
      const bool prints = ThreeBands(x * 600 / 576).r < 226 || ThreeBands(x * 600 / 576).g < 226;
      // Most significant bit first: dot x lands in byte x / 8 under bit 0x80 >> (x % 8).
      if (prints && cell >= 8) expected[static_cast<std::size_t>(y * rowBytes + x / 8)] |= 0x80 >> (x % 8);
      if (cell < 8) ++maskedDots;
    }
  }
  // Guards that the mask really removes dots, so the comparison below tests it.
  ASSERT_GT(maskedDots, 0);
  // Count is 11 + 72 x 38 = 2747, sent low byte first. Width 576 is also sent low byte first, and
  // the height 38 is followed by a zero high byte.
  const std::vector<std::uint8_t> head = {0x1D,
                                          0x28,
                                          0x4C,
                                          (11 + rowBytes * height) & 0xFF,
                                          (11 + rowBytes * height) >> 8,
                                          0x30,
                                          0x43,
                                          0x30,
                                          'A',
                                          '1',
                                          0x01,
                                          width & 0xFF,
                                          width >> 8,
                                          height,
                                          0x00,
                                          0x31};
  ASSERT_EQ(command.size(), head.size() + expected.size());
  EXPECT_EQ(std::vector<std::uint8_t>(command.begin(), command.begin() + 16), head);

  // The NV service prepares the same command and sends it over the older build's printer.
  CClassicNv nv;
  CClassicNvPrinter printer(util_);
  nv.SetPrinter(&printer);
  const std::unique_ptr<NvImageEntry> entry = nv.CreateImageEntry(1, XStringA(path.c_str()), 50);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(nv.PrepareDownloadItem(*entry, "A1"), ResultDone);
  ASSERT_EQ(nv.m_downloadItems.size(), 1U);
  // The NV service must produce byte-for-byte the command built directly above.
  EXPECT_EQ(nv.m_downloadItems[0]->data, command);
  // The printer is opened before sending; the download item is only data until then.
  ASSERT_TRUE(printer.Open());
  ASSERT_EQ(nv.SendDownloadItem(*nv.m_downloadItems[0]), ResultDone);
  // Waits up to 5000 ms for the simulator to log the store command, printing its state on failure.
  ASSERT_TRUE(sim_->WaitForCommand("GS ( L C key=A1 w=576 h=38", 5000)) << sim_->StateJson();
  EXPECT_EQ(StoredRaster(sim_->StateJson()), Hex(expected));
}

// Each download test runs once per transport, named by TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, ClassicBitmapDownload, ::testing::Values(Transport::Pty, Transport::Tcp),
                         TransportName);
