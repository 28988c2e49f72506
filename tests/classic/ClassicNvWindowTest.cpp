/*
 * Drives the NV Image Manager window in the classic edition against a printer simulator attached
 * to the main window. Each test registers a WhenModal body that works the dialog while it is up
 * and records what it sees. A click on the main window's manager button then runs that body, and
 * the records are checked afterwards. The fixture's scripted prompt supplies file picks and
 * message-box answers and keeps every message shown. The simulator's command log and stored images
 * confirm what reached the printer.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <string>
#include <vector>

#include "app/nv/NVDlg.h"
#include "app/nv/NvProDlg.h"
#include "foundation/Registry.h"
#include "nvimage/CommonNv.h"
#include "tests/app/NvWindowReading.h"
#include "tests/app/ToolTestSupport.h"
#include "tests/classic/ClassicEdition.h"
#include "tests/classic/WriteBmp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Colour returned by the per-column callbacks handed to WriteBmp24.
struct Rgb {
  int r, g, b;
};

class ClassicNv : public ::testing::Test {
 protected:
  AppTestEnv env;
  CScriptedPrompt prompt;
  // Members are built in declaration order, so the edition is installed after env and prompt
  // exist. It is undone before they are destroyed.
  ClassicEdition edition;
};

// Runs the parameterised window tests over each transport given at instantiation.
class ClassicNvWindow : public ClassicNv, public ::testing::WithParamInterface<Transport> {};

}  // namespace

// Button 1001 runs the NV Image Manager over the older build's connection:
// only bitmaps are offered and taken (another picture: string 161), the
// list sizes them ceil(w / 8) x h with w at most 576, the counter line
// gives the memory they take, and the download, print and delete reach
// the printer.
TEST_P(ClassicNvWindow, BitmapsDownloadPrintAndDelete) {
  SimulatorOnMainWindow printer(env, GetParam());
  // The printer starts holding key codes 10 and 12, so auto-addressing must pick around them.
  ASSERT_TRUE(printer.sim.LoadState(StateWithCodes10And12(env.Root())));
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  printer.Choose(main);

  const std::string dir = env.Root();
  const std::string half = dir + "/half.bmp";
  // 16 x 2 with the left 8 columns black gives rows FF 00, which is ceil(16 / 8) x 2 = 4 bytes.
  ASSERT_TRUE(WriteBmp24(half, 16, 2, [](int x) { return x < 8 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; }));
  const std::string wide = dir + "/wide.bmp";
  ASSERT_TRUE(WriteBmp24(wide, 600, 4, [](int) { return Rgb{0, 0, 0}; }));
  const std::string gray = WritePicture(dir + "/gray.pgm", {"########"});
  // A single file request answered with three paths: two bitmaps and a picture that is not one.
  prompt.fileAnswers.push_back(
      {QString::fromStdString(half), QString::fromStdString(gray), QString::fromStdString(wide)});

  QStringList rows, codesBefore, codesAfterDownload, codesAfterDelete;
  QString statusBefore, statusAfter;
  bool printedChoice = true;
  bool opened = false;
  const auto watch = WhenModal<CNVDlg>([&](CNVDlg& nv) {
    opened = true;
    codesBefore = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    statusBefore = nv.GetDlgItemText(IdcNvStatus);
    auto* printed = nv.findChild<QCheckBox*>(QStringLiteral("IDC_%1").arg(IdcNvPrintedPreview));
    printedChoice = printed != nullptr && !printed->isHidden();
    nv.Item<QPushButton>(IdcNvAddImage)->click();
    rows = Rows(nv.Item<QTreeWidget>(IdcNvImageList));
    statusAfter = nv.GetDlgItemText(IdcNvStatus);
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    nv.Item<QPushButton>(IdcNvDownload)->click();
    codesAfterDownload = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));

    auto* codes = nv.Item<QListWidget>(IdcNvKeyCodes);
    // After the download the new codes are 11 and 13. Key 11 (half.bmp) is printed and the
    // original key 10 deleted.
    codes->setCurrentItem(codes->findItems("11", Qt::MatchExactly).value(0));
    nv.Item<QPushButton>(IdcNvPrint)->click();
    codes->setCurrentItem(codes->findItems("10", Qt::MatchExactly).value(0));
    // Answers Yes to the delete confirmation.
    prompt.answers = {IdYes};
    nv.Item<QPushButton>(IdcNvDelete)->click();
    codesAfterDelete = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    nv.Item<QPushButton>(IdOk)->click();
  });
  main.Item<QPushButton>(IdcNvManager)->click();
  ASSERT_TRUE(opened);

  ASSERT_EQ(prompt.fileRequests.size(), 1u);
  EXPECT_EQ(prompt.fileRequests[0].filter, "Image Files(*.bmp)|*.bmp||");
  EXPECT_FALSE(printedChoice);
  EXPECT_EQ(codesBefore, (QStringList{"10", "12"}));
  EXPECT_EQ(statusBefore, "<Images: 0/254 - Memory: 0/262144 (Byte)>");
  // The wide bitmap is listed as 72 x 4 = 288 bytes, and 4 + 288 gives the 292 in the status line.
  EXPECT_EQ(rows, (QStringList{"1|half.bmp|4 Bytes", "2|wide.bmp|288 Bytes"}));
  EXPECT_EQ(statusAfter, "<Images: 2/254 - Memory: 292/262144 (Byte)>");
  ASSERT_FALSE(prompt.shown.empty());
  EXPECT_EQ(prompt.shown[0].text, "Failed to load image file!\r\n" + QString::fromStdString(gray));
  EXPECT_EQ(codesAfterDownload, (QStringList{"10", "12", "11", "13"}));
  EXPECT_EQ(codesAfterDelete, (QStringList{"12", "11", "13"}));

  const auto stored = StoredImages(printer.sim);
  ASSERT_EQ(stored.count("11"), 1u);
  EXPECT_EQ(stored.at("11").width, 16);
  EXPECT_EQ(stored.at("11").height, 2);
  EXPECT_EQ(stored.at("11").raster, "FF00FF00");
  ASSERT_EQ(stored.count("13"), 1u);
  EXPECT_EQ(stored.at("13").width, 576);
  // The list sizes the unscaled 4 rows, but the stored image is scaled: 72 x 3 = 216 bytes.
  EXPECT_EQ(stored.at("13").height, 3);  // 4 x 576 / 600
  std::vector<std::string> nvCommands;
  for (const std::string& line : printer.sim.CommandLog()) {
    if (line.rfind("GS ( L", 0) == 0) nvCommands.push_back(line);
  }
  const std::vector<std::string> expected = {
      "GS ( L list", "GS ( L C key=11 w=16 h=2 bytes=4", "GS ( L C key=13 w=576 h=3 bytes=216",
      "GS ( L list", "GS ( L print key=11 x=1 y=1",      "GS ( L delete key=10",
      "GS ( L list"};
  EXPECT_EQ(nvCommands, expected);
}

// The stored list comes back with each picture's brightness: the window
// opens with nothing current and the slider at 0; choosing a row shows its
// bitmap brightened by its stored value and moves the slider there.
TEST_F(ClassicNv, StoredBitmapsShowWithTheirBrightness) {
  SimulatorOnMainWindow printer(env, Transport::Pty);
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  printer.Choose(main);
  const std::string black = env.Root() + "/black.bmp";
  ASSERT_TRUE(WriteBmp24(black, 576, 8, [](int) { return Rgb{0, 0, 0}; }));
  // The registry value is the path, a comma and a three-digit brightness. It is read back as the
  // rows' stored values.
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image001", XStringA((black + ",000").c_str())));
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image002", XStringA((black + ",050").c_str())));

  QStringList rows;
  std::vector<int> sliders, levels;
  std::vector<std::string> current;
  const auto watch = WhenModal<CNVDlg>([&](CNVDlg& nv) {
    rows = Rows(nv.Item<QTreeWidget>(IdcNvImageList));
    auto look = [&] {
      sliders.push_back(nv.Item<QSlider>(IdcNvBrightness)->value());
      // Red channel of the preview at (4, 2), sampled inside the drawn bitmap.
      levels.push_back(qRed(nv.GetDlgItem(IdcNvPreview)->grab().toImage().pixel(4, 2)));
      current.push_back(nv.CurrentPath().Str());
    };
    look();
    QTreeWidget* list = nv.Item<QTreeWidget>(IdcNvImageList);
    list->setCurrentItem(list->topLevelItem(1));
    look();
    list->setCurrentItem(list->topLevelItem(0));
    look();
    nv.Item<QPushButton>(IdOk)->click();
  });
  main.Item<QPushButton>(IdcNvManager)->click();

  EXPECT_EQ(rows, (QStringList{"1|black.bmp|576 Bytes", "2|black.bmp|576 Bytes"}));
  EXPECT_EQ(sliders, (std::vector<int>{0, 50, 0}));
  // Row 1 carries brightness 50, so black becomes 50 x 255 / 100 = 127 by integer division. Row 0
  // carries 0 and stays black.
  EXPECT_EQ(levels, (std::vector<int>{255, 127, 0}));  // white, then 0 + 50 x 255 / 100
  EXPECT_EQ(current, (std::vector<std::string>{"", black, black}));
}

// A silent printer is asked again and again while the manager opens: the
// progress window's stop ends the asking after the read under way, and the
// manager does not open.
TEST_P(ClassicNvWindow, StopWhileASilentPrinterIsAskedAgain) {
  printersim::Options options;
  options.faults.silent = true;
  SimulatorOnMainWindow printer(env, GetParam(), options);
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  printer.Choose(main);
  auto asked = [&printer](const std::string& command) {
    int n = 0;
    for (const std::string& line : printer.sim.CommandLog()) n += line.rfind(command, 0) == 0 ? 1 : 0;
    return n;
  };
  int askedAtStop = -1;
  bool ended = false;
  const auto progressWatch = WhenModal<CNvProDlg>([&](CNvProDlg& progress) {
    // Bounded waits, guards against a hang only.
    for (int i = 0; i < 600 && asked("GS I E") < 2; ++i) QTest::qWait(50);
    askedAtStop = asked("GS I");
    QTest::keyClick(&progress, Qt::Key_Escape);  // the prompt answers Yes
    // Up to 1800 x 50 ms for the progress window to end after the stop.
    for (int i = 0; i < 1800 && !progress.IsEnded(); ++i) QTest::qWait(50);
    ended = progress.IsEnded();
  });
  bool managerShown = false;
  const auto managerWatch = WhenModal<CNVDlg>([&managerShown](CNVDlg&) { managerShown = true; });
  main.Item<QPushButton>(IdcNvManager)->click();

  ASSERT_GE(askedAtStop, 2);
  EXPECT_TRUE(ended);
  // A query already in flight may still arrive, but nothing after it.
  EXPECT_LE(asked("GS I"), askedAtStop + 1);  // a question already on its way at most
  EXPECT_FALSE(managerShown);
  QStringList shown;
  for (const auto& s : prompt.shown) shown << s.text;
  EXPECT_EQ(shown, (QStringList{"Do you want to stop?", "Download process is stoped..."}));
}

// A printer that stops taking data in the middle of a download: the
// progress window answers Escape while the write is stalled, asks, and
// stops within a quarter second, as in the main program.
TEST_F(ClassicNv, StalledDownloadAnswersEscapeAndStops) {
  SimulatorOnMainWindow printer(env, Transport::Pty);
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  printer.Choose(main);
  const std::string tall = env.Root() + "/tall.bmp";
  // 576 x 900 alternating columns is 72 x 900 = 64800 bytes of raster. That is far past the
  // 20000-byte stall point.
  ASSERT_TRUE(WriteBmp24(tall, 576, 900, [](int x) { return x % 2 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; }));
  prompt.fileAnswers.push_back({QString::fromStdString(tall), QString::fromStdString(tall)});

  bool runningAtEscape = false;
  bool endedAfterStop = false;
  const auto watch = WhenModal<CNVDlg>([&](CNVDlg& nv) {
    nv.Item<QPushButton>(IdcNvAddImage)->click();
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    printersim::Faults stall;
    // Set after the image is added, so opening the window and listing are not stalled.
    stall.stallAfterBytes = 20000;
    printer.sim.SetFaults(stall);
    const auto progressWatch = WhenModal<CNvProDlg>([&](CNvProDlg& progress) {
      const StallStop stop = EscapeOnceStalled(progress, printer.sim, 20000);  // the prompt answers Yes
      runningAtEscape = stop.runningAtEscape;
      endedAfterStop = stop.endedAfterStop;
    });
    nv.Item<QPushButton>(IdcNvDownload)->click();
    nv.Item<QPushButton>(IdOk)->click();
  });
  main.Item<QPushButton>(IdcNvManager)->click();

  EXPECT_TRUE(runningAtEscape);
  EXPECT_TRUE(endedAfterStop);
  ASSERT_GE(prompt.shown.size(), 2u);
  EXPECT_EQ(prompt.shown[0].text, "Do you want to stop?");
  EXPECT_EQ(prompt.shown[1].text, "Download process is stoped...");
  // A stopped download leaves no image stored on the printer.
  EXPECT_TRUE(StoredImages(printer.sim).empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, ClassicNvWindow, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);
