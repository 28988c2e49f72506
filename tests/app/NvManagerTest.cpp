#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <map>
#include <vector>

#include "ToolTestSupport.h"
#include "app/nv/NVDlg.h"
#include "app/nv/NvAddrDlg.h"
#include "app/nv/NvLaunch.h"
#include "app/nv/NvProDlg.h"
#include "app/nv/src/NvProDlgTesting.h"
#include "foundation/Registry.h"
#include "nvimage/CommonNv.h"
#include "resources/ResourceSource.h"
#include "resources/ScriptedPrompt.h"

namespace {

struct StoredImage {
  int width = 0;
  int height = 0;
  std::string raster;  // hex
};

// The images the printer holds, by key code.
std::map<std::string, StoredImage> StoredImages(const printersim::Simulator& sim) {
  std::map<std::string, StoredImage> out;
  const QJsonObject state = QJsonDocument::fromJson(QByteArray::fromStdString(sim.StateJson())).object();
  for (const QJsonValue& v : state.value("nvImages").toArray()) {
    const QJsonObject o = v.toObject();
    const std::string key = QByteArray::fromHex(o.value("key").toString().toLatin1()).toStdString();
    out[key] = {o.value("width").toInt(), o.value("height").toInt(),
                o.value("raster").toString().toUpper().toStdString()};
  }
  return out;
}

QStringList Texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

QStringList Rows(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    out << row->text(0) + "|" + row->text(1) + "|" + row->text(2);
  }
  return out;
}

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
    RegisterNvImageManager();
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
  EXPECT_EQ(rows, (QStringList{"1|a.pgm|4 Bytes", "2|b.pgm|3 Bytes", "3|c.pgm|3 Bytes", "4|gone.pgm|1 Bytes"}));
  EXPECT_EQ(Messages(), (std::vector<QString>{"Failed to load image file!"}));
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
TEST_P(NvManager, PrintAndDeleteReachThePrinter) {
  StartPrinter(GetParam());
  QStringList afterDelete, afterDeleteAll;
  RunManager([&](CNVDlg& nv) {
    Click(nv, IdcNvPrint);  // nothing selected yet
    SelectCode(nv, "12");
    Click(nv, IdcNvPrint);
    Click(nv, IdcNvPrintAll);
    SelectCode(nv, "10");
    Click(nv, IdcNvDelete);
    afterDelete = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
    Click(nv, IdcNvDeleteAll);
    afterDeleteAll = Texts(nv.Item<QListWidget>(IdcNvKeyCodes));
  });
  EXPECT_EQ(Messages(), (std::vector<QString>{"Please select address!"}));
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
  EXPECT_FALSE(main.m_nv.m_printerConfirmed);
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

INSTANTIATE_TEST_SUITE_P(Transports, NvManager, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
