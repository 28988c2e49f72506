/*
 * Tests CCommonNv, which keeps a list of picture entries bounded by the printer's NV area and
 * saves and loads that list in the registry. It also turns pictures into download records at the
 * printable width and lists, writes, prints and deletes stored images by key code on a printer.
 * The tests without a printer use NvTestBase, whose SetUp sets model Birch and links nv_ to util_
 * before any call. NvPrinter runs each printer test against the simulator over both a pty and
 * loopback TCP, and Start opens the device before any command. The static helpers
 * SplitStoredEntry, WriteInPieces and ParseKeyCodeReply are tested on their own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ImageTestUtil.h"
#include "foundation/Registry.h"
#include "link/CommonUtil.h"
#include "link/ResultCodes.h"
#include "nvimage/CommonNv.h"
#include "platform/SettingsStore.h"
#include "printersim/Simulator.h"
#include "tests/support/PrinterTest.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes a gray picture file (raw PGM) of the given size.
void WriteGrayPicture(const std::filesystem::path& path, int width, int height, std::uint8_t level) {
  std::ofstream f(path, std::ios::binary);
  // The header comes first, then width x height bytes all of one level; the default level 0 is
  // black, which the record tests rely on.
  f << "P5\n" << width << " " << height << "\n255\n";
  // The product is taken in size_t so that large pictures do not overflow int.
  f << std::string(static_cast<std::size_t>(width) * height, static_cast<char>(level));
}

// Private settings store and picture folder for each test; the printer
// tests below also start a simulator.
class NvTestBase : public PrinterTest {
 protected:
  // The 384-dot width that the size and record tests expect comes from this model.
  void SetUp() override {
    util_.m_model = ModelBirch;  // 384 dots
    nv_.SetCommonUtil(&util_);
  }
  // The picture is written into the test's private folder, and its path is returned as a
  // std::string for XStringA.
  std::string Picture(const char* name, int width, int height, std::uint8_t level = 0) {
    const auto path = env_.Dir() / name;
    WriteGrayPicture(path, width, height, level);
    return path.string();
  }

  CCommonNv nv_;
};

// ---- Picture list and registry (no printer) ----

using NvList = NvTestBase;

// Only number and size are set, which is enough for the list and capacity checks because they
// never open a file.
std::unique_ptr<NvImageEntry> Entry(int number, int size) {
  auto e = std::make_unique<NvImageEntry>();
  e->number = number;
  e->size = size;
  return e;
}

TEST_F(NvList, EstimatesSizeAtThePrintableWidth) {
  auto e = nv_.CreateImageEntry(3, XStringA(Picture("wide.pgm", 600, 1000).c_str()), 40);
  ASSERT_TRUE(e);
  // Scaled to 384 x 640 as it will be downloaded: 48 bytes a row.
  EXPECT_EQ(e->size, 640 * 48);
  EXPECT_EQ(e->number, 3);
  EXPECT_EQ(e->name, "wide.pgm");
  EXPECT_EQ(e->brightness, 40);
  // A picture narrower than the printable width is not scaled up: 9 dots round up to 2 bytes a
  // row, and 10 rows give 20.
  auto narrow = nv_.CreateImageEntry(1, XStringA(Picture("narrow.pgm", 9, 10).c_str()), 0);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->size, 20);
  // A file that cannot be read gives no entry.
  EXPECT_FALSE(nv_.CreateImageEntry(1, XStringA((env_.Dir() / "missing.bmp").c_str()), 0));
}

// The NV area holds 262144 bytes. Adding 145 to 262000 overshoots by one, so it is refused and the
// list is left unchanged. Adding 144 fills the area exactly, after which even one more byte is
// refused.
TEST_F(NvList, RefusesEntriesBeyondTheNvArea) {
  EXPECT_EQ(nv_.AddImageEntry(Entry(1, 262000)), ResultDone);
  EXPECT_EQ(nv_.AddImageEntry(Entry(2, 145)), ResultNvAreaTooSmall);
  EXPECT_EQ(nv_.m_imageEntries.size(), 1u);
  EXPECT_EQ(nv_.AddImageEntry(Entry(2, 144)), ResultDone);
  EXPECT_EQ(nv_.TotalImageSize(), 262144);
  EXPECT_EQ(nv_.AddImageEntry(Entry(3, 1)), ResultNvAreaTooSmall);
}

// Removing number 2 from 1..4 drops its entry and renumbers the later ones, so sizes 10, 30 and 40
// end up numbered 1, 2 and 3. Removing a number not in the list changes nothing.
TEST_F(NvList, RemovingRenumbers) {
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(nv_.AddImageEntry(Entry(i, i * 10)), ResultDone);
  nv_.RemoveImageEntry(2);
  ASSERT_EQ(nv_.m_imageEntries.size(), 3u);
  const int numbers[] = {1, 2, 3};
  const int sizes[] = {10, 30, 40};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nv_.m_imageEntries[i]->number, numbers[i]);
    EXPECT_EQ(nv_.m_imageEntries[i]->size, sizes[i]);
  }
  nv_.RemoveImageEntry(9);
  EXPECT_EQ(nv_.m_imageEntries.size(), 3u);
  // Past 255 every entry keeps its own number and is removed by it.
  nv_.RemoveAllImageEntries();
  for (int i = 1; i <= 260; ++i) ASSERT_EQ(nv_.AddImageEntry(Entry(i, i)), ResultDone);
  // Entry 258 sits at index 257. After it goes, the entry of size 259 moves to index 257 and is
  // numbered 258, while index 256 (size 257) and index 0 are untouched.
  nv_.RemoveImageEntry(258);
  ASSERT_EQ(nv_.m_imageEntries.size(), 259u);
  EXPECT_EQ(nv_.m_imageEntries[256]->size, 257);
  EXPECT_EQ(nv_.m_imageEntries[257]->size, 259);
  EXPECT_EQ(nv_.m_imageEntries[257]->number, 258);
  EXPECT_EQ(nv_.m_imageEntries[0]->size, 1);
  nv_.RemoveAllImageEntries();
  EXPECT_EQ(nv_.TotalImageSize(), 0);
}

// The path ends at the last comma, so commas inside folder names survive. The text after it is the
// brightness: none or empty reads as 0, "0501" as 50, and 999 as 100.
TEST_F(NvList, SplitsStoredValuesAtTheLastComma) {
  struct Case {
    const char* value;
    const char* path;
    int brightness;
  };
  const Case cases[] = {
      {"C:\\logo\\shop.bmp,040", "C:\\logo\\shop.bmp", 40},
      {"C:\\a,b\\pic.bmp,030", "C:\\a,b\\pic.bmp", 30},
      {"/pictures/x.png", "/pictures/x.png", 0},
      {"/p/x.png,", "/p/x.png", 0},
      {"/p/x.png,7", "/p/x.png", 7},
      {"/p/x.png,0501", "/p/x.png", 50},
      {"/p/x.png,999", "/p/x.png", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    XStringA path;
    int brightness = -1;
    CCommonNv::SplitStoredEntry(XStringA(c.value), path, brightness);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(brightness, c.brightness);
  }
}

TEST_F(NvList, SavesAndLoadsTheListInTheRegistry) {
  const auto commaDir = env_.Dir() / "a,b";
  std::filesystem::create_directories(commaDir);
  WriteGrayPicture(commaDir / "pic.pgm", 16, 4, 10);
  const std::string withComma = (commaDir / "pic.pgm").string();
  const std::string plain = Picture("plain.pgm", 8, 2);
  // The second picture is 16 x 4 dots: 2 bytes a row times 4 rows gives the size of 8 checked
  // after the load.
  ASSERT_EQ(nv_.AddImageEntry(nv_.CreateImageEntry(1, XStringA(plain.c_str()), 5)), ResultDone);
  ASSERT_EQ(nv_.AddImageEntry(nv_.CreateImageEntry(2, XStringA(withComma.c_str()), 100)), ResultDone);
  // A value numbered beyond the list that is read back (written by something
  // else) is neither read nor deleted; one within it that the shorter list
  // no longer fills is deleted.
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image255", XStringA("/old.bmp,000")));
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image254", XStringA("/old.bmp,000")));
  nv_.m_lastCount = 2;
  nv_.m_printerConfirmed = true;
  nv_.m_keyCodes.push_back(XStringA("10"));
  // Saving also clears m_printerConfirmed and the cached key codes.
  ASSERT_TRUE(nv_.SaveImageList());
  EXPECT_FALSE(nv_.m_printerConfirmed);
  EXPECT_TRUE(nv_.m_keyCodes.empty());

  XStringA value;
  ASSERT_TRUE(ReadRegString(CCommonNv::kRegistryKey, "image001", value));
  // Each value is the full path, a comma and the brightness as three digits, for example ",005";
  // the comma in the a,b folder is why loading splits at the last comma.
  EXPECT_EQ(value, (plain + ",005").c_str());
  ASSERT_TRUE(ReadRegString(CCommonNv::kRegistryKey, "image002", value));
  EXPECT_EQ(value, (withComma + ",100").c_str());
  EXPECT_FALSE(ReadRegString(CCommonNv::kRegistryKey, "image003", value));
  EXPECT_FALSE(ReadRegString(CCommonNv::kRegistryKey, "image254", value));
  ASSERT_TRUE(ReadRegString(CCommonNv::kRegistryKey, "image255", value));
  EXPECT_EQ(value, "/old.bmp,000");
  int count = 0;
  ASSERT_TRUE(ReadRegDword(CCommonNv::kRegistryKey, "Count", count));
  EXPECT_EQ(count, 2);

  CCommonNv other;
  other.SetCommonUtil(&util_);
  // Loading into a second CCommonNv rebuilds both entries from the registry alone, with sizes
  // recomputed from the files.
  EXPECT_EQ(other.LoadImageList(), 0);
  ASSERT_EQ(other.m_imageEntries.size(), 2u);
  EXPECT_EQ(other.m_imageEntries[1]->path, withComma.c_str());
  EXPECT_EQ(other.m_imageEntries[1]->brightness, 100);
  EXPECT_EQ(other.m_imageEntries[1]->size, 8);
  EXPECT_EQ(other.m_imageEntries[1]->number, 2);

  // A missing picture is skipped; one beyond the NV area is refused; reading
  // stops at the first missing value.
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image001", XStringA((env_.Dir() / "gone.bmp").c_str())));
  const std::string big = Picture("big.pgm", 384, 5462);  // 262176 bytes
  // 48 bytes a row times 5462 rows is 32 bytes over the 262144-byte area, so this entry is refused
  // on load.
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image003", XStringA((big + ",000").c_str())));
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image005", XStringA((plain + ",000").c_str())));
  // image001 now names a missing file and is skipped, and image002 loads as entry 1. image003 is
  // too big, and image004 is absent, so image005 is never read.
  EXPECT_EQ(other.LoadImageList(), 1);
  ASSERT_EQ(other.m_imageEntries.size(), 1u);
  EXPECT_EQ(other.m_imageEntries[0]->number, 1);
  EXPECT_EQ(other.m_imageEntries[0]->path, withComma.c_str());
}

TEST_F(NvList, DitheringOption) {
  // An unset option reads as 0. A stored DWORD comes back as is except 255, which reads as -1, and
  // a value stored as text reads as 0.
  EXPECT_EQ(nv_.ReadDitheringOption(), 0);
  const struct {
    std::uint32_t stored;
    int read;
  } cases[] = {{3, 3}, {255, -1}, {0, 0}, {7, 7}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteRegDword(CCommonNv::kRegistryKey, "DitheringOption", c.stored));
    EXPECT_EQ(nv_.ReadDitheringOption(), c.read);
  }
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "DitheringOption", XStringA("3")));
  EXPECT_EQ(nv_.ReadDitheringOption(), 0);
}

TEST_F(NvList, PreparesRecordsAtThePrintableWidth) {
  // 600 x 2 black scaled to 384 x 1; brightness 100 turns it white.
  const std::string path = Picture("black.pgm", 600, 2);
  NvImageEntry entry;
  entry.name = "black.pgm";
  entry.path = path.c_str();
  // Each record is an 18-byte header carrying the key code, followed by the raster; 384 dots make
  // 48 bytes for the single row.
  ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA("12")), ResultDone);
  entry.brightness = 100;
  ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA("13")), ResultDone);
  entry.path = (env_.Dir() / "gone.pgm").c_str();
  // A missing file still gives ResultDone and appends a record, but one of size 0.
  ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA("14")), ResultDone);
  ASSERT_EQ(nv_.m_downloadItems.size(), 3u);
  const NvDownloadItem& dark = *nv_.m_downloadItems[0];
  ASSERT_EQ(dark.size, 18 + 48);
  EXPECT_EQ(dark.name, "black.pgm");
  EXPECT_EQ(Bytes(dark.data.begin(), dark.data.begin() + 18),
            (Bytes{0x1D, 0x38, 0x4C, 48, 0, 0, 0, 0x30, 0x43, 0x34, '1', '2', 1, 0x80, 0x01, 1, 0, 0x31}));
  // Black dots are set bits, so the dark row is all 0xFF and the brightened one all 0x00.
  EXPECT_EQ(Bytes(dark.data.begin() + 18, dark.data.end()), Bytes(48, 0xFF));
  const NvDownloadItem& light = *nv_.m_downloadItems[1];
  ASSERT_EQ(light.size, 18 + 48);
  EXPECT_EQ(Bytes(light.data.begin() + 18, light.data.end()), Bytes(48, 0x00));
  EXPECT_EQ(nv_.m_downloadItems[2]->size, 0);
  nv_.ClearDownloadItems();
  EXPECT_TRUE(nv_.m_downloadItems.empty());
}

// Data goes to the callback in pieces of at most 4096 bytes: 9000 gives 4096, 4096 and 808, 4097
// gives 4096 and 1, and 0 never calls it.
TEST(NvPieces, SplitsIntoPiecesOf4096) {
  const struct {
    int size;
    std::vector<int> pieces;
  } cases[] = {{9000, {4096, 4096, 808}}, {4096, {4096}}, {4097, {4096, 1}}, {0, {}}, {1, {1}}};
  const Bytes data(9000, 0x5A);
  for (const auto& c : cases) {
    std::vector<int> seen;
    EXPECT_EQ(CCommonNv::WriteInPieces(data.data(), c.size,
                                       [&](const std::uint8_t*, int n) {
                                         seen.push_back(n);
                                         return n;
                                       }),
              ResultDone);
    EXPECT_EQ(seen, c.pieces) << c.size;
  }
  std::vector<int> seen;
  EXPECT_EQ(CCommonNv::WriteInPieces(data.data(), 9000,
                                     [&](const std::uint8_t*, int n) {
                                       seen.push_back(n);
                                       // The second piece is taken one byte short, so writing
                                       // stops there with ResultWriteIncomplete and no third piece
                                       // is offered.
                                       return seen.size() == 2 ? n - 1 : n;
                                     }),
            ResultWriteIncomplete);
  EXPECT_EQ(seen.size(), 2u);
}

// Each case gives a reply, whether it parses, the key codes it yields and whether further blocks
// are reported. Codes are two bytes each, and a reply cut before its terminator still parses. A
// reply whose leading bytes differ from the accepted forms, or that is too short to hold them,
// does not parse.
TEST(NvKeyCodeReply, Parses) {
  const struct {
    Bytes reply;
    bool ok;
    std::vector<std::string> keys;
    bool more = false;
  } cases[] = {
      {{0x37, 0x72, 0x40, 0x31, 0x30, 0x31, 0x31, 0x00}, true, {"10", "11"}},
      {{0x37, 0x72, 0x40, 0x00}, true, {}},
      {{0x37, 0x72, 0x41, 0x41, 0x42, 0x00}, true, {"AB"}, true},
      {{0x37, 0x72, 0x40, 0x41, 0x42, 0x43, 0x00}, true, {"AB"}},  // a stray odd byte is not a code
      {{0x37, 0x72, 0x40}, true, {}},
      {{0x37, 0x72, 0x42, 0x31, 0x30, 0x00}, false, {}},
      {{0x37, 0x73, 0x40, 0x00}, false, {}},
      {{0x37, 0x72}, false, {}},
      {{}, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<XStringA> keys;
    // more starts as the opposite of the expected value, so each case proves the parser writes it.
    bool more = !c.more;
    EXPECT_EQ(CCommonNv::ParseKeyCodeReply(c.reply.data(), static_cast<int>(c.reply.size()), keys, &more), c.ok);
    EXPECT_EQ(more, c.more);
    std::vector<std::string> got;
    for (const XStringA& k : keys) got.emplace_back(k.c_str());
    EXPECT_EQ(got, c.keys);
  }
}

// ---- Against the printer simulator, over a pty and over loopback TCP ----

class NvPrinter : public NvTestBase, public ::testing::WithParamInterface<Transport> {
 protected:
  // Starts MX-Birch over this instance's transport with the given faults, then opens util_'s
  // device. The HasFatalFailure check is needed because an ASSERT failing inside StartSimulator
  // only returns from that helper.
  void Start(printersim::Faults faults = {}) {
    printersim::Options options;
    options.model = "MX-Birch";
    options.faults = faults;
    StartSimulator(GetParam(), options);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(util_.Dev().Open());
  }
  // A prepared record of a black picture under a key code.
  std::unique_ptr<NvDownloadItem> Record(const char* key, int width, int height) {
    NvImageEntry entry;
    entry.name = key;
    entry.path = Picture((std::string(key) + ".pgm").c_str(), width, height).c_str();
    EXPECT_EQ(nv_.PrepareDownloadItem(entry, XStringA(key)), ResultDone);
    auto item = std::move(nv_.m_downloadItems.back());
    nv_.m_downloadItems.pop_back();
    return item;
  }
  // Waits until the simulator logs the key, so the printer holds the image before the next step.
  void Download(const char* key, int width = 8, int height = 1) {
    auto item = Record(key, width, height);
    ASSERT_EQ(nv_.SendDownloadItem(*item), ResultDone);
    ASSERT_TRUE(sim_->WaitForCommand(std::string("key=") + key, 3000));
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const XStringA& k : nv_.m_keyCodes) out.emplace_back(k.c_str());
    return out;
  }
};

TEST_P(NvPrinter, ReadsKeyCodes) {
  Start();
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);
  EXPECT_TRUE(nv_.m_keyCodes.empty());
  Download("10");
  Download("11");
  // Earlier downloads are cleared, so only the bytes of the list request are compared.
  sim_->ClearReceived();
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);  // reply 37 72 40 31 30 31 31 00
  EXPECT_EQ(Keys(), (std::vector<std::string>{"10", "11"}));
  // A list that fits in one block needs the request only; no acknowledgement follows.
  EXPECT_EQ(sim_->Received(), (Bytes{0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43}));
}

// 85 images: blocks of 40, 40 and 5 codes, each after the first asked for
// with an acknowledgement; the list is the printer's whole list.
TEST_P(NvPrinter, ReadsEveryBlockOfTheList) {
  Start();
  for (int i = 0; i < 85; ++i) {
    // Keys run A0..A9, B0..B9 and so on, so index 39 is D9, index 40 is E0 and the 85th key is I4.
    const char key[3] = {static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10), 0};
    Download(key);
  }
  sim_->ClearReceived();
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);
  EXPECT_EQ(nv_.m_keyCodeList, CCommonNv::KeyCodeList::Whole);
  ASSERT_EQ(nv_.m_keyCodes.size(), 85u);
  EXPECT_EQ(Keys()[39], "D9");
  EXPECT_EQ(Keys()[40], "E0");
  EXPECT_EQ(Keys().back(), "I4");
  const Bytes request = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43};
  // One request, then one acknowledgement byte for each of the two further blocks.
  Bytes expected = request;
  expected.push_back(0x06);
  expected.push_back(0x06);
  EXPECT_EQ(sim_->Received(), expected);
  std::vector<std::string> lists;
  for (const std::string& line : sim_->CommandLog()) {
    // Only the simulator's list commands are kept, so the last one shows that the final block was
    // asked for as a next block.
    if (line.rfind("GS ( L list", 0) == 0) lists.push_back(line);
  }
  EXPECT_EQ(lists.back(), "GS ( L list next");
}

// 45 images, and a printer that ignores the request for the second block,
// or sends it later than a further block may take (though its first block,
// as late, was in time): the 40 codes that came are the list, marked as a
// part, and the connection is closed, so that a late block cannot pass for
// the next reply. With the printer mended the whole list is read again.
TEST_P(NvPrinter, MissingFurtherBlockGivesPartOfTheList) {
  Start();
  std::vector<std::string> all;
  for (int i = 10; i < 55; ++i) {
    all.push_back(std::to_string(i));
    Download(all.back().c_str());
  }
  printersim::Faults ignoring;
  ignoring.nextKeyBlockIgnored = true;
  printersim::Faults late;
  // Twice the further-block timeout, so the second block arrives after the reader has given up on
  // it.
  late.replyDelayMs = 2 * CCommonNv::kNextBlockTimeoutMs;
  const struct {
    printersim::Faults faults;
    std::uint64_t replies;  // the late block is answered all the same
  } cases[] = {{ignoring, 1}, {late, 2}};
  for (const auto& c : cases) {
    sim_->SetFaults(c.faults);
    ASSERT_TRUE(util_.Dev().Open());
    // Reset to Unread so that each case shows the read itself marks the list Partial.
    nv_.m_keyCodeList = CCommonNv::KeyCodeList::Unread;
    const std::uint64_t before = sim_->ReplyCount();
    ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);
    EXPECT_EQ(Keys(), std::vector<std::string>(all.begin(), all.begin() + 40));
    EXPECT_EQ(nv_.m_keyCodeList, CCommonNv::KeyCodeList::Partial);
    EXPECT_FALSE(util_.Dev().IsOpen());
    // Waits up to 5 seconds for the simulator to send its replies, the late one included, so it
    // cannot spill into the next case.
    for (int i = 0; i < 100 && sim_->ReplyCount() < before + c.replies; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // With the faults gone and the device reopened, all 45 codes must come back and the list is
  // marked Whole.
  sim_->SetFaults({});
  ASSERT_TRUE(util_.Dev().Open());
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);
  EXPECT_EQ(Keys(), all);
  EXPECT_EQ(nv_.m_keyCodeList, CCommonNv::KeyCodeList::Whole);
}

TEST_P(NvPrinter, WritesARecordWhole) {
  // 144 x 499 dots: 18 x 499 = 8982 raster bytes, a 9000-byte record.
  Start();
  auto item = Record("RB", 144, 499);
  // 8982 raster bytes plus the 18-byte header make 9000.
  ASSERT_EQ(item->size, 9000);
  sim_->ClearReceived();
  ASSERT_EQ(nv_.SendDownloadItem(*item), ResultDone);
  ASSERT_TRUE(sim_->WaitForReceived(9000, 5000));
  // The printer receives exactly the record, header included.
  EXPECT_EQ(sim_->Received(), item->data);
  EXPECT_TRUE(sim_->WaitForCommand("GS 8 L C key=RB w=144 h=499 bytes=8982", 1000));
  NvDownloadItem empty;
  // An empty record sends nothing and still succeeds.
  EXPECT_EQ(nv_.SendDownloadItem(empty), ResultDone);
}

TEST_P(NvPrinter, DeletesAndPrintsWithExactCommands) {
  Start();
  Download("10");
  Download("12");
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);
  sim_->ClearReceived();
  EXPECT_EQ(nv_.PrintImage(XStringA("10")), ResultDone);
  // PrintAllImages sends one print command for each key code read, in list order: 10, then 12.
  EXPECT_EQ(nv_.PrintAllImages(), ResultDone);
  EXPECT_EQ(nv_.DeleteImage(XStringA("12")), ResultDone);
  EXPECT_EQ(nv_.DeleteAllImages(), ResultDone);
  const Bytes expected = {0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, '1',  '0',  0x01, 0x01,  // print 10
                          0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, '1',  '0',  0x01, 0x01,  // print all
                          0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, '1',  '2',  0x01, 0x01,
                          0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, '1',  '2',          // delete 12
                          0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52};  // delete all
  ASSERT_TRUE(sim_->WaitForReceived(expected.size(), 3000));
  EXPECT_EQ(sim_->Received(), expected);
  ASSERT_TRUE(sim_->WaitForCommand("GS ( L delete all", 1000));
  // After delete all, reading the list finds no codes.
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);
  EXPECT_TRUE(nv_.m_keyCodes.empty());

  sim_->ClearReceived();
  // One-character and empty key codes are refused with ResultKeyCodeTooShort before anything is
  // sent.
  EXPECT_EQ(nv_.DeleteImage(XStringA("7")), ResultKeyCodeTooShort);
  EXPECT_EQ(nv_.PrintImage(XStringA("7")), ResultKeyCodeTooShort);
  EXPECT_EQ(nv_.PrintImage(XStringA("")), ResultKeyCodeTooShort);
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);  // a marker: only its request arrives
  EXPECT_EQ(sim_->Received().size(), 9u);
}

TEST_P(NvPrinter, SilentPrinterGives109AndClosesTheConnection) {
  printersim::Faults faults;
  faults.silent = true;
  Start(faults);
  // A cached list marked Whole shows what a failed read does to codes already held.
  nv_.m_keyCodes.push_back(XStringA("99"));
  nv_.m_keyCodeList = CCommonNv::KeyCodeList::Whole;
  // With no reply the read fails and closes the device.
  EXPECT_EQ(nv_.ReadKeyCodes(), ResultWrongReply);
  EXPECT_FALSE(util_.Dev().IsOpen());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"99"}));
  // The codes kept are no longer what the printer is known to hold.
  EXPECT_EQ(nv_.m_keyCodeList, CCommonNv::KeyCodeList::Unread);
}

// A printer that stops taking data: a stop asked for from another thread
// ends the record's write, and without one the write gives up once nothing
// has been taken for the stall limit. Either way 300 and a closed
// connection. (Over a pty: loopback TCP buffers take the whole record.)
TEST_P(NvPrinter, StalledPrinterEndsTheRecordWith300) {
  if (GetParam() != Transport::Pty) GTEST_SKIP() << "loopback buffers hold the whole record";
  printersim::Faults faults;
  faults.stallAfterBytes = 20000;
  Start(faults);
  // 48 bytes a row times 5000 rows is 240000, plus the 18-byte header.
  auto item = Record("ST", 384, 5000);  // 240018 bytes
  // Once the stall point is reached, m_stopRequested is set from this thread; the blocked write
  // must notice it and return.
  std::thread stopper([this] {
    ASSERT_TRUE(sim_->WaitForReceived(20000, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    nv_.m_stopRequested = true;
  });
  EXPECT_EQ(nv_.SendDownloadItem(*item), ResultWriteIncomplete);
  stopper.join();
  EXPECT_FALSE(util_.Dev().IsOpen());

  // In the second half no stop is set, so the write must end by itself on the stall limit.
  nv_.m_stopRequested = false;
  ASSERT_TRUE(util_.Dev().Open());
  std::atomic<bool> ended{false};
  ResultCode rc = ResultDone;
  std::thread writer([&] {
    rc = nv_.SendDownloadItem(*item);
    ended = true;
  });
  // A guard against a hang only, not a measure: the limit is ten seconds.
  for (int i = 0; i < 600 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The stop is set only if the write is still running after 60 seconds, so a hang cannot keep the
  // test from ending.
  if (!ended) nv_.m_stopRequested = true;
  writer.join();
  EXPECT_EQ(rc, ResultWriteIncomplete);
  EXPECT_FALSE(util_.Dev().IsOpen());
  // The printer received less than the record and stored no key code from it.
  EXPECT_LT(sim_->ReceivedCount(), static_cast<std::size_t>(item->size));
  EXPECT_TRUE(sim_->NvKeyCodes().empty());
}

TEST_P(NvPrinter, FailedWritesGive300AndCloseTheConnection) {
  Start();
  // With the device closed, every write fails and the device stays closed.
  util_.Dev().Close();
  auto item = Record("WF", 8, 1);
  EXPECT_EQ(nv_.SendDownloadItem(*item), ResultWriteIncomplete);
  EXPECT_EQ(nv_.DeleteAllImages(), ResultWriteIncomplete);
  EXPECT_EQ(nv_.PrintImage(XStringA("10")), ResultWriteIncomplete);
  EXPECT_FALSE(util_.Dev().IsOpen());
}

// Damaged picture files are not listed, give empty records and send
// nothing; the printer keeps no image.
TEST_P(NvPrinter, DamagedPicturesAreNeitherListedNorSent) {
  Start();
  const std::vector<std::string> files = DamagedFixtures();
  ASSERT_FALSE(files.empty());
  int i = 1;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string path = FixturePath(file);
    EXPECT_FALSE(nv_.CreateImageEntry(1, XStringA(path.c_str()), 0));
    XStringA name;
    // Each damaged file is also stored as image001, image002 and so on in order, so LoadImageList
    // meets every one.
    name.Format("image%03d", i++);
    ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, name.c_str(), XStringA((path + ",000").c_str())));
    NvImageEntry entry;
    entry.name = file.c_str();
    entry.path = path.c_str();
    // A picture that cannot be decoded still gives ResultDone and a record, but one of size 0.
    ASSERT_EQ(nv_.PrepareDownloadItem(entry, XStringA("DM")), ResultDone);
  }
  EXPECT_EQ(nv_.LoadImageList(), 0);
  EXPECT_TRUE(nv_.m_imageEntries.empty());
  ASSERT_EQ(nv_.m_downloadItems.size(), files.size());
  sim_->ClearReceived();
  for (const auto& item : nv_.m_downloadItems) {
    EXPECT_EQ(item->size, 0);
    EXPECT_EQ(nv_.SendDownloadItem(*item), ResultDone);
  }
  ASSERT_EQ(nv_.ReadKeyCodes(), ResultDone);  // a marker: only its request arrives
  EXPECT_EQ(sim_->Received().size(), 9u);
  EXPECT_TRUE(nv_.m_keyCodes.empty());
}

// Runs every NvPrinter test once over a pty and once over loopback TCP, with test names from
// TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, NvPrinter, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
