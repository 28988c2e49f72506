#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "foundation/TraceLog.h"
#include "nvimage/TRVImage.h"

// Damaged picture files, as users meet them after a download cut short or a
// copy interrupted (tests/nvimage/fixtures/make_damaged.py writes them): data
// that ends early, corrupt data, headers that claim far more pixels than the
// file holds; and a picture of more samples than may be decoded at once.
// Each test of the table is named after its file, so that one file can be
// run alone (peak memory is measured that way).
namespace {

class DamagedPicture : public ::testing::TestWithParam<std::string> {};

// Refused whole, and read as a download reads it: scaled to the paper
// width while decoded (and to 3 columns, which scales the small ones too).
TEST_P(DamagedPicture, IsRefused) {
  const std::string path = FixturePath(GetParam());
  for (const int width : {0, 576, 3}) {
    SCOPED_TRACE(width);
    CTRVImage image;
    ASSERT_TRUE(image.Load(FixturePath("orient24.bmp").c_str(), true));
    EXPECT_FALSE(width == 0 ? image.Load(path.c_str(), true) : image.LoadScaled(path.c_str(), width));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
  }
}

std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find('/') + 1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Damaged, DamagedPicture, ::testing::ValuesIn(DamagedFixtures()), FixtureTestName);

TEST(DamagedPictures, FixturesAreFound) {
  EXPECT_GE(DamagedFixtures().size(), 20u);
}

// Each refusal leaves a trace line that names the decoder and says why.
TEST(DamagedPictures, RefusalsSayWhy) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velmara-damaged-" + std::to_string(::getpid()));
  CTraceLog::Register(kTraceGeneral, 1, "General", folder.string().c_str());
  const struct {
    const char* file;
    const char* line;
    int width = 0;  // read scaled to this width; 0: read whole
  } cases[] = {
      {"damaged/jpeg_cut_half.jpg", "DecodeJpeg(@) :  <ERROR> data cut short or corrupt: Premature end of JPEG file"},
      {"damaged/bmp_rle8_cut.bmp", "DecodeBmp(@) :  <ERROR> run-length data ends before the last row"},
      {"damaged/png_huge_claim.png", "DecodePng(@) :  <ERROR> header claims more pixels than the image data can hold"},
      {"damaged/tiff_huge_claim.tif",
       "DecodeTiff(@) :  <ERROR> header claims 32768 x 2048 pixels, 267 bytes of data (compression 8) cannot hold "
       "them"},
      {"damaged/jpeg2000_packets_missing.j2k",
       "DecodeJpeg2000(@) :  <ERROR> tile 0 has 1 of its 6 tile-parts: packets missing"},
      {"damaged/jpeg2000_too_many_samples.j2k",
       "DecodeJpeg2000(@) :  <ERROR> 65536 x 2048 in 3 components: too many samples to decode at once", 576},
  };
  for (const auto& c : cases) {
    CTRVImage image;
    const std::string path = FixturePath(c.file);
    EXPECT_FALSE(c.width == 0 ? image.Load(path.c_str(), true) : image.LoadScaled(path.c_str(), c.width));
  }
  std::ifstream in(folder / CTraceLog::FileNameOf(kTraceGeneral).Str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // "(hh:mm:ss.mmm) Operation(line) :  ...\r" without the time, the line
    // number and the carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t open = line.find('(', 1);
    const std::size_t close = line.find(')', open);
    if (open != std::string::npos && close != std::string::npos) line.replace(open + 1, close - open - 1, "@");
    lines.push_back(line.substr(line.find(' ') + 1));
  }
  in.close();  // an open file cannot be removed on Windows
  CTraceLog::Unregister(kTraceGeneral);
  std::filesystem::remove_all(folder);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}

// A file of any format cut anywhere is refused. Only what carries nothing of
// the picture may go: the GIF trailer, the end-of-line and end-of-bitmap
// codes after the last row of RLE data, and the colour-space notes (white
// point, primaries) that the TIFF fixture keeps at its end.
TEST(DamagedPictures, EveryCutIsRefused) {
  const struct {
    const char* file;
    std::size_t spare;
  } cases[] = {{"orient24.bmp", 0},    {"orient8.bmp", 0}, {"orient4.bmp", 0}, {"bw1.bmp", 0},
               {"orient_rle8.bmp", 4}, {"orient.png", 0},  {"orient.ppm", 0},  {"orient.gif", 1},
               {"orient.tif", 64},     {"orient.mng", 0},  {"orient.jpg", 0},  {"orient_gray.jpg", 0},
               {"orient.jp2", 0},      {"orient.j2k", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = ReadBytes(FixturePath(c.file));
    ASSERT_FALSE(bytes.empty());
    CTRVImage image;
    ASSERT_TRUE(image.LoadFromMemory(bytes.data(), bytes.size()));
    std::vector<std::size_t> accepted;
    for (std::size_t n = 1; n + c.spare < bytes.size(); ++n) {
      if (image.LoadFromMemory(bytes.data(), n)) accepted.push_back(n);
    }
    EXPECT_TRUE(accepted.empty()) << "first accepted cut: " << accepted.front() << " of " << bytes.size();
  }
}

}  // namespace
