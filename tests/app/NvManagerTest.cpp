#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>
#include <vector>

#include "NvWindowReading.h"
#include "ToolTestSupport.h"
#include "app/nv/NVDlg.h"
#include "app/nv/NvAddrDlg.h"
#include "app/nv/NvLaunch.h"
#include "app/nv/NvProDlg.h"
#include "app/nv/src/NvProDlgTesting.h"
#include "foundation/Registry.h"
#include "nvimage/CommonNv.h"
#include "resources/ResourceSource.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StoreBlockers.h"

namespace {

void Click(CDialog& dialog, int id) {
  dialog.Item<QPushButton>(id)->click();
}

void SelectCode(CNVDlg& nv, const QString& code) {
  QListWidget* codes = nv.Item<QListWidget>(IdcNvKeyCodes);
  const QList<QListWidgetItem*> found = codes->findItems(code, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << code.toStdString();
  codes->setCurrentItem(found.front());
}

class NvManager : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    CResourceSource::UseProgram();
    CMirelUtilityDlg::SetToolLauncher(IdcNvManager, LaunchNvImageManager);
    dir = env.Root();
  }
  void TearDown() override { detail::SetNvProgressObserver(nullptr); }

  // Starts a printer (holding 10 and 12 unless told otherwise) on the
  // test's transport and the main window chosen on it.
  void StartPrinter(Transport transport, bool withCodes = true, const char* model = "MX-Elm") {
    printersim::Options options;
    options.model = model;
    printer = std::make_unique<SimulatorOnMainWindow>(env, transport, options);
    if (withCodes) {
      ASSERT_TRUE(printer->sim.LoadState(StateWithCodes10And12(dir)));
    }
    ASSERT_TRUE(main.Create());
    printer->Choose(main);
  }
  // Runs the tool from the main window's button and act inside its manager window.
  void RunManager(std::function<void(CNVDlg&)> act) {
    bool opened = false;
    const auto watch = WhenModal<CNVDlg>([&](CNVDlg& nv) {
      opened = true;
      act(nv);
      Click(nv, IdOk);
    });
    Click(main, IdcNvManager);
    EXPECT_TRUE(opened);
  }
  std::vector<QString> Messages() const {
    std::vector<QString> out;
    for (const auto& m : prompt.shown) out.push_back(m.text);
    return out;
  }

  AppTestEnv env;
  CScriptedPrompt prompt;
  std::string dir;
  std::unique_ptr<SimulatorOnMainWindow> printer;
  CMirelUtilityDlg main;
};

// Three pictures downloaded with automatic addressing to a printer that
// holds 10 and 12 get 11, 13 and 14, stored exactly as drawn; a picture
// whose file went away before the download is sent as an empty record (its
// code 15 stays free); a file that is no picture is refused with 161.
TEST_P(NvManager, AutomaticAddressingFillsTheGaps) {
  StartPrinter(GetParam());
  const std::string a = WritePicture(dir + "/a.pgm", {"########........", "################"});
  const std::string b = WritePicture(dir + "/b.pgm", {"########", "........", "########"});
  const std::string c = WritePicture(dir + "/c.pgm", {"########........########"});
  const std::string gone = WritePicture(dir + "/gone.pgm", {"#.#.#.#."});
  std::ofstream(dir + "/notes.txt") << "no picture";
  prompt.fileAnswers.push_back({QString::fromStdString(a), QString::fromStdString(dir + "/notes.txt"),
                                QString::fromStdString(b), QString::fromStdString(c), QString::fromStdString(gone)});

  QStringList rows, codesBefore, codesAfter;
  QString statusBefore, statusAfter;
  RunManager([&](CNVDlg& nv) {
    codesBefore = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    statusBefore = nv.GetDlgItemText(IdcNvStatus);
    Click(nv, IdcNvAddImage);
    rows = Rows(nv.Item<QTreeWidget>(IdcNvImageList));
    std::filesystem::remove(gone);
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    Click(nv, IdcNvDownload);
    codesAfter = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    statusAfter = nv.GetDlgItemText(IdcNvStatus);
  });

  EXPECT_EQ(codesBefore, (QStringList{"10", "12"}));
  EXPECT_EQ(statusBefore, "<Images: 0/2>");
  EXPECT_EQ(rows, (QStringList{"1|a.pgm|4 Bytes", "2|b.pgm|3 Bytes", "3|c.pgm|3 Bytes", "4|gone.pgm|1 Byte"}));
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"Failed to load image file!\r\n" + QString::fromStdString(dir) + "/notes.txt"}));
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].caption, "NV Image Manager");
  EXPECT_EQ(codesAfter, (QStringList{"10", "12", "11", "13", "14"}));
  EXPECT_EQ(statusAfter, "<Images: 4/5>");

  const auto stored = StoredImages(printer->sim);
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored.count("15"), 0u);
  EXPECT_EQ(stored.at("11").raster, "FF00FFFF");
  EXPECT_EQ(stored.at("11").width, 16);
  EXPECT_EQ(stored.at("11").height, 2);
  EXPECT_EQ(stored.at("13").raster, "FF00FF");
  EXPECT_EQ(stored.at("14").raster, "FF00FF");
  EXPECT_EQ(stored.at("14").width, 24);

  // Exit saved the list; the last download's count went with it.
  XStringA value;
  ASSERT_TRUE(ReadRegString(CCommonNv::kRegistryKey, "image004", value));
  EXPECT_EQ(value.Str(), gone + ",000");
  std::uint32_t count = 0;
  ASSERT_TRUE(ReadRegDword(CCommonNv::kRegistryKey, "Count", count));
  EXPECT_EQ(count, 4u);
  EXPECT_FALSE(main.m_util.Dev().IsOpen());
}

// The address window refuses a stored code and one of a single character,
// and stays open; the download of one picture paces its bar 10/5/70/5/10.
TEST_P(NvManager, ManualAddressingRefusesStoredAndShortCodes) {
  StartPrinter(GetParam());
  WritePicture(dir + "/one.pgm", {"####....", "....####"});
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image001", XStringA((dir + "/one.pgm,000").c_str())));
  std::vector<std::pair<QString, int>> phases;  // caption or state, counts
  bool stayedOpen = false;
  QString initial;

  RunManager([&](CNVDlg& nv) {
    const auto watch = WhenModal<CNvAddrDlg>([&](CNvAddrDlg& address) {
      initial = address.GetDlgItemText(IdcNvAddress);
      for (const char* code : {"10", "7", "A ", "1A"}) {
        address.SetDlgItemText(IdcNvAddress, code);
        Click(address, IdOk);
        if (std::string(code) != "1A") stayedOpen = stayedOpen || !address.IsEnded();
      }
    });
    detail::SetNvProgressObserver([&phases](int state, const QString& caption, int) {
      const QString phase = QString::number(state) + " " + caption;
      if (phases.empty() || phases.back().first != phase) phases.emplace_back(phase, 0);
      ++phases.back().second;
    });
    Click(nv, IdcNvDownload);
    detail::SetNvProgressObserver(nullptr);
  });

  EXPECT_EQ(initial, "00");
  EXPECT_TRUE(stayedOpen);
  const QString twoSigns = "Enter an address code of two characters: letters, digits or signs.";
  EXPECT_EQ(Messages(), (std::vector<QString>{"Exists address!", twoSigns, twoSigns}));
  for (const auto& shown : prompt.shown) EXPECT_EQ(shown.caption, "NV Image Manager");
  // The download, then the key codes read again.
  using Phases = std::vector<std::pair<QString, int>>;
  const Phases expected = {
      {"1 Progressing...", 10},       {"1003 Progressing...", 5},      {"2000 one.pgm Downloading...", 70},
      {"2000 Finish download...", 5}, {"9999 Finish download...", 10}, {"1000 Progressing...", 20},
      {"9999 Progressing...", 80}};
  EXPECT_EQ(phases, expected);
  const auto stored = StoredImages(printer->sim);
  ASSERT_EQ(stored.count("1A"), 1u);
  EXPECT_EQ(stored.at("1A").raster, "F00F");
}

// A logo with black strokes on a transparent background is stored with its
// strokes; a picture whose dark parts vanish in the conversion is not
// stored blank: the user is told, and nothing is sent.
TEST_P(NvManager, TransparentLogoIsStoredWithItsDots) {
  StartPrinter(GetParam());
  const std::string logo = dir + "/logo.png";
  std::filesystem::copy_file(std::string(VELMARA_SOURCE_DIR) + "/tests/nvimage/fixtures/logo_transparent.png", logo);
  // One black column in 1000: scaled to the paper, the picks miss it.
  std::string thinRow(1000, '.');
  thinRow[4] = '#';
  const std::string thin = WritePicture(dir + "/thin.pgm", {thinRow});
  prompt.fileAnswers.push_back({QString::fromStdString(logo)});
  prompt.fileAnswers.push_back({QString::fromStdString(thin)});

  RunManager([&](CNVDlg& nv) {
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    Click(nv, IdcNvAddImage);
    Click(nv, IdcNvDownload);
    // The logo leaves the list; the thin picture alone is downloaded.
    Click(nv, IdcNvReset);
    Click(nv, IdcNvAddImage);
    Click(nv, IdcNvDownload);
  });

  const auto stored = StoredImages(printer->sim);
  ASSERT_EQ(stored.size(), 3u);  // 10, 12 and the logo
  ASSERT_EQ(stored.count("11"), 1u);
  EXPECT_EQ(stored.at("11").width, 24);
  EXPECT_EQ(stored.at("11").height, 8);
  EXPECT_EQ(stored.at("11").raster, "FFFFFF8000018000018FFFF1800001800001800001FFFFFF");
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_TRUE(prompt.shown[0].text.startsWith("Converting thin.pgm gives no dot to print"))
      << prompt.shown[0].text.toStdString();
  EXPECT_EQ(prompt.shown[0].caption, "NV Image Manager");
}

// The preview shows the picture, or with "Printed dots" checked the dots a
// download would store, and the slider's value as it moves. A uniform gray
// 100 without dithering prints black, though it shows gray.
TEST_F(NvManager, PreviewShowsWhatThePrinterWillPrint) {
  StartPrinter(Transport::Pty, false);
  ASSERT_TRUE(WriteRegDword(CCommonNv::kRegistryKey, "DitheringOption", 255));
  const std::string gray = dir + "/gray.pgm";
  {
    std::ofstream f(gray, std::ios::binary);
    f << "P5\n48 16\n255\n" << std::string(48 * 16, '\x64');
  }
  prompt.fileAnswers.push_back({QString::fromStdString(gray)});
  std::vector<int> shown;  // level at the preview's pixel (4, 2)
  QStringList values;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvAddImage);
    QTreeWidget* list = nv.Item<QTreeWidget>(IdcNvImageList);
    list->setCurrentItem(list->topLevelItem(0));
    auto level = [&nv] { return qRed(nv.GetDlgItem(IdcNvPreview)->grab().toImage().pixel(4, 2)); };
    shown.push_back(level());
    auto* printed = nv.findChild<QCheckBox*>(QStringLiteral("IDC_%1").arg(IdcNvPrintedPreview));
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->text(), "Printed dots");
    QTest::mouseClick(printed, Qt::LeftButton, Qt::NoModifier, QPoint(6, printed->height() / 2));
    shown.push_back(level());
    QSlider* slider = nv.Item<QSlider>(IdcNvBrightness);
    slider->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(slider, Qt::Key_PageUp);
    values << nv.findChild<QLabel*>(QStringLiteral("IDC_%1").arg(IdcNvBrightnessValue))->text();
    shown.push_back(level());  // 100 + 30 x 255 / 100 = 176: light, no dot
    printed->setChecked(false);
    shown.push_back(level());
  });
  EXPECT_EQ(shown, (std::vector<int>{100, 0, 255, 176}));
  EXPECT_EQ(values, (QStringList{"30"}));
}

// Delete reads the key codes again; Print and Print All reach the printer.
// Deleting from the printer asks first: No keeps the image.
TEST_P(NvManager, PrintAndDeleteReachThePrinter) {
  StartPrinter(GetParam());
  QStringList afterDelete, afterDeleteAll;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvPrint);  // nothing selected yet
    SelectCode(nv, "12");
    Click(nv, IdcNvPrint);
    Click(nv, IdcNvPrintAll);
    SelectCode(nv, "10");
    prompt.answers = {IdNo, IdYes, IdNo, IdYes};
    Click(nv, IdcNvDelete);
    Click(nv, IdcNvDelete);
    afterDelete = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    Click(nv, IdcNvDeleteAll);
    Click(nv, IdcNvDeleteAll);
    afterDeleteAll = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
  });
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"Please select address!", "Do you want to delete the image 10 from the printer?",
                                  "Do you want to delete the image 10 from the printer?",
                                  "Do you want to delete all images stored in the printer?",
                                  "Do you want to delete all images stored in the printer?"}));
  for (std::size_t i = 1; i < prompt.shown.size(); ++i) {
    EXPECT_EQ(prompt.shown[i].style, unsigned(MbYesNo | MbIconQuestion));
  }
  EXPECT_EQ(afterDelete, (QStringList{"12"}));
  EXPECT_TRUE(afterDeleteAll.isEmpty());
  ASSERT_TRUE(printer->sim.WaitForCommand("GS ( L delete all", 3000));
  std::vector<std::string> nvCommands;
  for (const std::string& line : printer->sim.CommandLog()) {
    if (line.rfind("GS ( L", 0) == 0) nvCommands.push_back(line);
  }
  const std::vector<std::string> expected = {"GS ( L list",  // the launch
                                             "GS ( L print key=12 x=1 y=1",
                                             "GS ( L print key=10 x=1 y=1",
                                             "GS ( L print key=12 x=1 y=1",
                                             "GS ( L delete key=10",
                                             "GS ( L list",
                                             "GS ( L delete all",
                                             "GS ( L list"};
  EXPECT_EQ(nvCommands, expected);
  EXPECT_EQ(StoredImages(printer->sim).size(), 0u);
  std::uint32_t count = 0;
  ASSERT_TRUE(ReadRegDword(CCommonNv::kRegistryKey, "Count", count));
  EXPECT_EQ(count, 2u);  // the rows Print All saw
}

// The picture list on its own: the choices Add Image offers, the NV area
// limit, dropped pictures, Remove and the brightness slider.
TEST_F(NvManager, PictureListFollowsTheUser) {
  StartPrinter(Transport::Pty, false);
  // 384 x 5000 pictures take 240000 bytes, 384 x 500 another 24000: too much.
  auto pbm = [this](const char* name, int height) {
    const std::string path = dir + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f << "P4\n384 " << height << "\n" << std::string(48 * static_cast<std::size_t>(height), '\x0F');
    return QString::fromStdString(path);
  };
  prompt.fileAnswers.push_back({pbm("tall.pbm", 5000), pbm("more.pbm", 500)});
  const QString small = QString::fromStdString(WritePicture(dir + "/small.pgm", {"#.", ".#"}));

  QStringList afterAdd, afterDrop, afterRemove;
  QString status, preview;
  int decodes = -1;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvAddImage);
    afterAdd = Rows(nv.Item<QTreeWidget>(IdcNvImageList));
    status = nv.GetDlgItemText(IdcNvStatus);

    // A picture dropped onto the list joins it.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(small)});
    QWidget* viewport = nv.Item<QTreeWidget>(IdcNvImageList)->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    afterDrop = Rows(nv.Item<QTreeWidget>(IdcNvImageList));

    // Selecting a picture makes it current; the slider's move reaches it
    // at the next tick, and the preview decodes the file only once.
    QTreeWidget* list = nv.Item<QTreeWidget>(IdcNvImageList);
    list->setCurrentItem(list->topLevelItem(1));
    nv.GetDlgItem(IdcNvPreview)->repaint();
    for (int position : {10, 25, 40}) {
      nv.Item<QSlider>(IdcNvBrightness)->setValue(position);
      QTest::qWait(2 * CNVDlg::kSliderPeriodMs);
      nv.GetDlgItem(IdcNvPreview)->repaint();
    }
    preview = QString::fromStdString(nv.CurrentPath().Str());
    decodes = nv.PreviewDecodes();

    // Remove with nothing selected says so; with a row selected it asks.
    list->clearSelection();
    Click(nv, IdcNvRemoveImage);
    list->topLevelItem(0)->setSelected(true);
    Click(nv, IdcNvRemoveImage);
    afterRemove = Rows(list);
  });
  EXPECT_EQ(afterAdd, (QStringList{"1|tall.pbm|240000 Bytes"}));
  EXPECT_EQ(status, "<Images: 1/0>");
  EXPECT_EQ(afterDrop, (QStringList{"1|tall.pbm|240000 Bytes", "2|small.pgm|2 Bytes"}));
  EXPECT_EQ(preview, small);
  EXPECT_EQ(decodes, 1);
  EXPECT_EQ(afterRemove, (QStringList{"1|small.pgm|2 Bytes"}));
  EXPECT_EQ(Messages(), (std::vector<QString>{"NV image area too small!", "Without a BMP file being selected.",
                                              "Do you want to remove all of selection?"}));
  EXPECT_EQ(prompt.shown[2].style, unsigned(MbYesNo | MbIconQuestion));
  XStringA saved;
  ASSERT_TRUE(ReadRegString(CCommonNv::kRegistryKey, "image001", saved));
  EXPECT_EQ(saved.Str(), small.toStdString() + ",040");

  // Add Image offers the classic types first, then every type the decoder
  // reads, then all files.
  ASSERT_EQ(prompt.fileRequests.size(), 1u);
  const QString filter = prompt.fileRequests[0].filter;
  EXPECT_TRUE(filter.startsWith("Image Files(*.bmp,*.jpg,*.jpeg,*.gif)|*.bmp;*.jpg;*.jpeg;*.gif|"));
  for (const char* pattern : {"*.png", "*.tif", "*.jp2", "*.pgm", "*.mng"}) EXPECT_TRUE(filter.contains(pattern));
  EXPECT_TRUE(filter.endsWith("|All files|*||"));
  EXPECT_TRUE(prompt.fileRequests[0].multiple);
}

// A printer that cannot be reached, or is not one of ours, ends the start
// with the progress window's message in a box captioned "Velmara"; the
// manager window never opens.
TEST_F(NvManager, StartFailsWithTheProgressMessage) {
  StartPrinter(Transport::Tcp, false, "XP-Other");
  bool opened = false;
  const auto watch = WhenModal<CNVDlg>([&opened](CNVDlg&) { opened = true; });
  Click(main, IdcNvManager);
  printer->sim.Stop();
  Click(main, IdcNvManager);
  EXPECT_FALSE(opened);
  EXPECT_EQ(Messages(), (std::vector<QString>{"Printer model is not matched!", "Port open error!"}));
  for (const auto& shown : prompt.shown) EXPECT_EQ(shown.caption, "Velmara");
  EXPECT_FALSE(main.m_util.Dev().IsOpen());
  EXPECT_FALSE(main.ToolHost().ToolState<CNvToolState>().nv.m_printerConfirmed);
}

// A printer that goes away while the manager is open: Print ends with the
// write failure, and the next step cannot open the port again.
TEST_F(NvManager, VanishedPrinterEndsPrintWithTheWriteFailure) {
  StartPrinter(Transport::Pty);
  RunManager([&](CNVDlg& nv) {
    // Its port goes with it (a pty number may soon serve another program).
    printer->sim.Stop();
    std::filesystem::remove(env.Root() + "/com/com7");
    QTest::qWait(300);
    SelectCode(nv, "10");
    Click(nv, IdcNvPrint);
    Click(nv, IdcNvRefresh);
  });
  EXPECT_EQ(Messages(),
            (std::vector<QString>{" Failed to write data!\r\nPlease check your printer.", "Port open error!"}));
}

// 260 pictures: rows are numbered 1 .. 260 without wrapping, and the rows
// removed are the ones selected, past 255 too; the preview goes with the
// picture it showed, also when several rows go at once.
TEST_F(NvManager, RowsPast255AreRemovedByTheirIndex) {
  StartPrinter(Transport::Pty, false);
  QStringList paths;
  for (int i = 1; i <= 260; ++i) {
    paths << QString::fromStdString(WritePicture(dir + "/p" + std::to_string(i) + ".pgm", {"#"}));
  }
  prompt.fileAnswers.push_back(paths);
  QStringList rows;
  QString previewBefore, previewAfter;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvAddImage);
    QTreeWidget* list = nv.Item<QTreeWidget>(IdcNvImageList);
    list->setCurrentItem(list->topLevelItem(257));
    previewBefore = QString::fromStdString(nv.CurrentPath().Str());
    list->topLevelItem(2)->setSelected(true);
    Click(nv, IdcNvRemoveImage);
    previewAfter = QString::fromStdString(nv.CurrentPath().Str());
    rows = Rows(list);
  });
  EXPECT_EQ(previewBefore, paths[257]);
  EXPECT_TRUE(previewAfter.isEmpty());
  ASSERT_EQ(rows.size(), 258);
  EXPECT_EQ(rows[2], "3|p4.pgm|1 Byte");
  EXPECT_EQ(rows[255], "256|p257.pgm|1 Byte");
  EXPECT_EQ(rows[256], "257|p259.pgm|1 Byte");
  EXPECT_EQ(rows[257], "258|p260.pgm|1 Byte");
  EXPECT_EQ(Messages(), (std::vector<QString>{"Do you want to remove all of selection?"}));
}

// A printer state holding the given key codes, each an 8 x 1 image.
std::string StateWithCodes(const std::string& folder, const std::vector<std::string>& codes) {
  const std::string path = folder + "/printer-state.json";
  std::ofstream f(path);
  f << R"({"nvImages": [)";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    f << (i ? "," : "") << R"({"key": ")" << QByteArray::fromStdString(codes[i]).toHex().toStdString()
      << R"(", "width": 8, "height": 1, "raster": "80"})";
  }
  f << "]}";
  return path;
}

// A printer that holds 45 pictures (10 .. 54, more than one block of the
// list): automatic codes pass over all of them, so none is replaced; codes
// typed by hand may not repeat one chosen for another picture of the same
// download.
TEST_P(NvManager, CodesNeverReplaceStoredPictures) {
  printersim::Options options;
  printer = std::make_unique<SimulatorOnMainWindow>(env, GetParam(), options);
  std::vector<std::string> codes;
  for (int i = 10; i < 55; ++i) codes.push_back(std::to_string(i));
  ASSERT_TRUE(printer->sim.LoadState(StateWithCodes(dir, codes)));
  ASSERT_TRUE(main.Create());
  printer->Choose(main);
  const std::string a = WritePicture(dir + "/a.pgm", {"########........"});
  const std::string b = WritePicture(dir + "/b.pgm", {"........########"});
  prompt.fileAnswers.push_back({QString::fromStdString(a), QString::fromStdString(b)});

  QString statusBefore;
  std::vector<bool> stayedOpen;
  RunManager([&](CNVDlg& nv) {
    statusBefore = nv.GetDlgItemText(IdcNvStatus);
    Click(nv, IdcNvAddImage);
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    Click(nv, IdcNvDownload);
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(false);
    // By hand: "70" for the first picture, "70" again refused for the second.
    int windows = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
      auto* address = dynamic_cast<CNvAddrDlg*>(QApplication::activeModalWidget());
      if (address == nullptr || address->IsEnded()) return;
      ++windows;
      address->SetDlgItemText(IdcNvAddress, "70");
      Click(*address, IdOk);
      if (windows == 2) {
        stayedOpen.push_back(!address->IsEnded());
        address->SetDlgItemText(IdcNvAddress, "71");
        Click(*address, IdOk);
      }
    });
    typist.start(10);
    Click(nv, IdcNvDownload);
  });

  EXPECT_EQ(statusBefore, "<Images: 0/45>");
  EXPECT_EQ(stayedOpen, (std::vector<bool>{true}));
  EXPECT_EQ(Messages(), (std::vector<QString>{"Exists address!"}));
  const auto stored = StoredImages(printer->sim);
  ASSERT_EQ(stored.size(), 49u);
  for (const std::string& code : codes) EXPECT_EQ(stored.at(code).raster, "80") << code;
  EXPECT_EQ(stored.at("55").raster, "FF00");
  EXPECT_EQ(stored.at("56").raster, "00FF");
  EXPECT_EQ(stored.at("70").raster, "FF00");
  EXPECT_EQ(stored.at("71").raster, "00FF");
}

// A printer of 45 pictures that ignores the request for the second block of
// its list: the manager opens all the same, lists the 40 codes that came and
// says the list is incomplete. Automatic addressing is refused with nothing
// sent; a code typed by hand that is listed is refused, one that is not is
// asked about first (No keeps the address window open); print and delete
// work on the codes listed.
TEST_P(NvManager, IncompleteListStillOpensTheManager) {
  printersim::Options options;
  options.faults.nextKeyBlockIgnored = true;
  printer = std::make_unique<SimulatorOnMainWindow>(env, GetParam(), options);
  std::vector<std::string> codes;
  for (int i = 10; i < 55; ++i) codes.push_back(std::to_string(i));
  ASSERT_TRUE(printer->sim.LoadState(StateWithCodes(dir, codes)));
  ASSERT_TRUE(main.Create());
  printer->Choose(main);
  prompt.fileAnswers.push_back({QString::fromStdString(WritePicture(dir + "/a.pgm", {"########........"}))});

  QStringList listed, afterDelete;
  QString status;
  std::size_t sentForAutomatic = 0;
  std::vector<bool> addressOpen;  // after each code typed
  RunManager([&](CNVDlg& nv) {
    listed = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    status = nv.GetDlgItemText(IdcNvStatus);
    Click(nv, IdcNvAddImage);
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    const std::size_t before = printer->sim.ReceivedCount();
    Click(nv, IdcNvDownload);
    sentForAutomatic = printer->sim.ReceivedCount() - before;

    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(false);
    prompt.answers = {IdOk, IdNo, IdYes};  // "Exists address!", then 50 and 60 are asked about
    const auto typist = WhenModal<CNvAddrDlg>([&](CNvAddrDlg& address) {
      auto* edit = address.Item<QLineEdit>(IdcNvAddress);
      for (const char* code : {"10", "50", "60"}) {
        edit->selectAll();
        QTest::keyClicks(edit, code);
        QTest::keyClick(edit, Qt::Key_Return);
        addressOpen.push_back(!address.IsEnded());
      }
    });
    Click(nv, IdcNvDownload);
    SelectCode(nv, "12");
    Click(nv, IdcNvPrint);
    SelectCode(nv, "11");
    Click(nv, IdcNvDelete);  // asked, and the empty queue answers Yes
    afterDelete = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
  });

  EXPECT_EQ(listed.size(), 40);
  EXPECT_EQ(listed.front(), "10");
  EXPECT_EQ(listed.back(), "49");
  EXPECT_EQ(status, "<Images: 0/40 - the printer's list is incomplete>");
  EXPECT_EQ(sentForAutomatic, 0u);
  EXPECT_EQ(addressOpen, (std::vector<bool>{true, true, false}));
  const auto mayHold = [](const char* code) {
    return QString(
               "The printer did not send its whole key code list: %1 may already hold a picture, which would be "
               "replaced.\r\nUse %1?")
        .arg(code);
  };
  EXPECT_EQ(Messages(), (std::vector<QString>{"The printer sent only part of its key code list, so an automatic key "
                                              "code could replace a stored picture.\r\nClear Auto Addressing and "
                                              "choose the key codes by hand.",
                                              "Exists address!", mayHold("50"), mayHold("60"),
                                              "Do you want to delete the image 11 from the printer?"}));
  EXPECT_EQ(prompt.shown[2].style, unsigned(MbYesNo | MbIconQuestion));
  ASSERT_EQ(afterDelete.size(), 40);
  EXPECT_EQ(afterDelete.mid(0, 2), (QStringList{"10", "12"}));
  EXPECT_EQ(afterDelete.back(), "50");

  const auto stored = StoredImages(printer->sim);
  ASSERT_EQ(stored.size(), 45u);
  EXPECT_EQ(stored.count("11"), 0u);
  EXPECT_EQ(stored.at("50").raster, "80");
  EXPECT_EQ(stored.at("60").raster, "FF00");
  ASSERT_TRUE(printer->sim.WaitForCommand("GS ( L delete key=11", 3000));
  std::vector<std::string> nvCommands;
  for (const std::string& line : printer->sim.CommandLog()) {
    if (line.rfind("GS ( L", 0) == 0 || line.rfind("GS 8 L", 0) == 0) nvCommands.push_back(line);
  }
  const std::vector<std::string> expected = {"GS ( L list",  // the launch
                                             "GS 8 L C key=60 w=16 h=1 bytes=2",
                                             "GS ( L list",
                                             "GS ( L print key=12 x=1 y=1",
                                             "GS ( L delete key=11",
                                             "GS ( L list"};
  EXPECT_EQ(nvCommands, expected);
}

// Exit while another program holds the settings store, and Escape when the
// store may only be read: the user is told, and the stored list stays the
// previous one, whole. No keeps the window with its list, and the next Exit
// saves it once the store is free; Yes closes the window without it.
TEST_F(NvManager, ExitKeepsTheStoredListWholeWhenTheStoreCannotBeWritten) {
  StartPrinter(Transport::Pty, false);
  std::vector<std::string> paths;
  for (const char* name : {"a", "b", "c"}) paths.push_back(WritePicture(dir + "/" + name + ".pgm", {"#."}));
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image001", XStringA((paths[0] + ",000").c_str())));
  ASSERT_TRUE(WriteRegString(CCommonNv::kRegistryKey, "image002", XStringA((paths[1] + ",000").c_str())));
  ASSERT_TRUE(WriteRegDword(CCommonNv::kRegistryKey, "Count", 2));
  prompt.fileAnswers.push_back({QString::fromStdString(paths[2])});
  // image001 .. image004 and Count as stored, "-" for a missing value.
  const auto storedList = [] {
    std::vector<std::string> out;
    for (const char* name : {"image001", "image002", "image003", "image004"}) {
      XStringA value;
      out.push_back(ReadRegString(CCommonNv::kRegistryKey, name, value) ? value.Str() : "-");
    }
    std::uint32_t count = 0;
    out.push_back(ReadRegDword(CCommonNv::kRegistryKey, "Count", count) ? std::to_string(count) : "-");
    return out;
  };
  const std::vector<std::string> previous = storedList();
  const std::vector<std::string> three = {paths[0] + ",000", paths[1] + ",000", paths[2] + ",000", "-", "0"};

  bool openAfterBusyExit = false;
  QStringList rowsAfterBusyExit;
  std::vector<std::string> whileOpen;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvAddImage);
    {
      StoreLockHolder other(env.Registry());
      ASSERT_TRUE(other.Held());
      prompt.answers = {IdNo};
      Click(nv, IdOk);
    }
    openAfterBusyExit = !nv.IsEnded();
    rowsAfterBusyExit = Rows(nv.Item<QTreeWidget>(IdcNvImageList));
    whileOpen = storedList();
  });  // Exit again: saved
  EXPECT_TRUE(openAfterBusyExit);
  EXPECT_EQ(rowsAfterBusyExit.size(), 3);
  EXPECT_EQ(whileOpen, previous);
  EXPECT_EQ(storedList(), three);

  bool endedByEscape = false;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvReset);
    ScopedFileUser nobody;
    ASSERT_TRUE(nobody.Active());
    env.ReopenStore();
    prompt.answers = {IdYes};
    QTest::keyClick(&nv, Qt::Key_Escape);
    endedByEscape = nv.IsEnded();
  });
  env.ReopenStore();
  EXPECT_TRUE(endedByEscape);
  EXPECT_EQ(storedList(), three);

  const QString notSaved =
      "The picture list could not be saved in the settings store:\r\n" + QString::fromStdString(env.Registry()) +
      "\r\nAnother program is using the store, or it cannot be written. Close the window without saving the list?";
  EXPECT_EQ(Messages(), (std::vector<QString>{notSaved, notSaved}));
  for (const auto& shown : prompt.shown) {
    EXPECT_EQ(shown.caption, "NV Image Manager");
    EXPECT_EQ(shown.style, unsigned(MbYesNo | MbIconExclamation));
  }
}

// Refresh against a printer that does not answer empties the list shown,
// and no download is made until the list has been read again; then the
// codes avoid what the printer holds.
TEST_P(NvManager, UnreadListRefusesDownloads) {
  StartPrinter(GetParam());
  const std::string a = WritePicture(dir + "/a.pgm", {"########"});
  prompt.fileAnswers.push_back({QString::fromStdString(a)});
  QStringList afterFailedRefresh, afterDownload;
  QString status;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvAddImage);
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    printersim::Faults silent;
    silent.silent = true;
    printer->sim.SetFaults(silent);
    Click(nv, IdcNvRefresh);
    afterFailedRefresh = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    status = nv.GetDlgItemText(IdcNvStatus);
    printer->sim.SetFaults({});
    Click(nv, IdcNvDownload);  // refused: the list is not known
    EXPECT_EQ(StoredImages(printer->sim).size(), 2u);
    Click(nv, IdcNvRefresh);
    Click(nv, IdcNvDownload);
    afterDownload = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
  });
  EXPECT_TRUE(afterFailedRefresh.isEmpty());
  EXPECT_EQ(status, "<Images: 1/0>");
  EXPECT_EQ(Messages(), (std::vector<QString>{"Failed to read NV image address!",
                                              "The key codes stored in the printer could not be read.\r\n"
                                              "Press Refresh, then download again."}));
  EXPECT_EQ(afterDownload, (QStringList{"10", "12", "11"}));
  const auto stored = StoredImages(printer->sim);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.at("10").raster, "80");
  EXPECT_EQ(stored.at("12").raster, "01");
  EXPECT_EQ(stored.at("11").raster, "FF");
}

// A printer that stops taking data in the middle of a download: the
// progress window answers Escape while the write is stalled, asks, and
// stops; the printer keeps only what it held.
TEST_F(NvManager, StalledDownloadAnswersEscapeAndStops) {
  StartPrinter(Transport::Pty);
  const std::string path = dir + "/tall.pbm";
  {
    std::ofstream f(path, std::ios::binary);
    f << "P4\n384 5000\n" << std::string(48 * 5000, '\x0F');
  }
  prompt.fileAnswers.push_back({QString::fromStdString(path)});
  bool runningAtEscape = false;
  bool endedAfterStop = false;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvAddImage);
    nv.Item<QCheckBox>(IdcNvAutoAddressing)->setChecked(true);
    printersim::Faults stall;
    stall.stallAfterBytes = 20000;
    printer->sim.SetFaults(stall);
    const auto watch = WhenModal<CNvProDlg>([&](CNvProDlg& progress) {
      const StallStop stop = EscapeOnceStalled(progress, printer->sim, 20000);  // the prompt answers Yes
      runningAtEscape = stop.runningAtEscape;
      endedAfterStop = stop.endedAfterStop;
    });
    Click(nv, IdcNvDownload);
  });
  EXPECT_TRUE(runningAtEscape);
  EXPECT_TRUE(endedAfterStop);
  ASSERT_GE(prompt.shown.size(), 2u);
  EXPECT_EQ(prompt.shown[0].text, "Do you want to stop?");
  EXPECT_EQ(prompt.shown[0].style, unsigned(MbYesNo | MbIconQuestion));
  EXPECT_EQ(prompt.shown[1].text, "Download process is stoped...");
  const auto stored = StoredImages(printer->sim);
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.count("11"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, NvManager, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
