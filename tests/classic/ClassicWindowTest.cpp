#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <fstream>
#include <vector>

#include "app/settings/DlgVMSM.h"
#include "app/settings/DlgVMSMTab3.h"
#include "classic/app/FirmwareDownloadDlg.h"
#include "foundation/Registry.h"
#include "link/AppFlags.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "tests/app/ToolTestSupport.h"
#include "tests/classic/ClassicEdition.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// A language pack laid out in a folder: the program's own resources with the
// older build's copies, its template 102 changed by edit (a translator's
// template).
QString PackFolder(const std::string& dir, const std::function<void(QString&)>& edit) {
  const QString root = QString::fromStdString(dir + "/pack");
  const QString programRoot = CResourceSource::kProgramRoot;
  QDirIterator it(programRoot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString from = it.next();
    if (QFileInfo(from).isDir()) continue;
    const QString to = root + from.mid(programRoot.size());
    std::filesystem::create_directories(QFileInfo(to).path().toStdString());
    QFile in(from);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    if (from.endsWith("classic/dialogs/102.ui")) {
      QString text = QString::fromUtf8(data);
      edit(text);
      data = text.toUtf8();
    }
    QFile out(to);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
  }
  return root;
}

class ClassicWindow : public ::testing::Test {
 protected:
  AppTestEnv env;
  CScriptedPrompt prompt;
  ClassicEdition edition;
};

}  // namespace

TEST_F(ClassicWindow, MainWindowOfTheOlderBuild) {
  WriteRegDword(kVelmaraKey, "ShowStatistics", 1);
  WriteRegDword(kVelmaraKey, "uPortType", 0);
  showStatistics = 0;
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  EXPECT_EQ(main.windowTitle(), "MX-Elm Velmara for PC V1.0.3");
  EXPECT_EQ(showStatistics, 0);  // the older build has no such value

  // COM1 to COM49 for serial and Bluetooth, whatever the machine has.
  QStringList com;
  for (int n = 1; n <= 49; ++n) com << QString("COM%1").arg(n);
  EXPECT_EQ(Entries(main.Item<QComboBox>(IdcPort)), com);
  ChooseEntry(main.Item<QComboBox>(IdcInterface), 1);
  EXPECT_EQ(Entries(main.Item<QComboBox>(IdcPort)), com);

  // The firmware button is in the template, hidden and disabled.
  auto* firmware = main.Item<QPushButton>(IdcFileTransfer);
  ASSERT_NE(firmware, nullptr);
  EXPECT_EQ(firmware->text(), "Firmware Manager");
  EXPECT_TRUE(firmware->isHidden());
  EXPECT_FALSE(firmware->isEnabled());
}

// The Japanese pack carries the older build's own templates and title: with
// the older build's edition chosen they come before the pack's others, so
// button 1002 and window 131 speak of the firmware, in Japanese; the main
// program (no edition) keeps the pack's File Transfer.
TEST_F(ClassicWindow, JapanesePackGivesTheOlderBuildItsOwnTemplates) {
  CResourceSource::UseRoot(QString(VELMARA_SOURCE_DIR) + "/langpack/japanese");
  struct Seen {
    QString title, button, firmwareTitle;
    bool hidden = false;
  };
  auto look = [] {
    Seen seen;
    CMirelUtilityDlg main;
    EXPECT_TRUE(main.Create());
    seen.title = main.windowTitle();
    auto* button = main.Item<QPushButton>(IdcFileTransfer);
    seen.button = button->text();
    seen.hidden = button->isHidden();
    CFirmwareDownloadDlg firmware;
    EXPECT_TRUE(firmware.Create());
    seen.firmwareTitle = firmware.windowTitle();
    return seen;
  };
  CResourceSource::UseEdition("classic");
  const Seen classic = look();
  CResourceSource::UseEdition(QString());
  const Seen program = look();

  EXPECT_EQ(classic.title, "MX-Elm Velmara for PC V1.0.3 (日本語)");
  EXPECT_EQ(classic.button, "ファームウェアマネージャー");
  EXPECT_TRUE(classic.hidden);
  EXPECT_EQ(classic.firmwareTitle, "ファームウェアダウンロードマネージャー");
  EXPECT_EQ(program.title, "Velmara for POS V2.0.0 (日本語)");
  EXPECT_EQ(program.button, "ファイル転送");
}

class ClassicFirmwareWindow : public ClassicWindow, public ::testing::WithParamInterface<Transport> {};

// A pack whose template shows button 1002 makes the Firmware Download
// Manager usable: a 10000-byte file goes out in three pieces with the bar
// following them and Exit disabled meanwhile.
TEST_P(ClassicFirmwareWindow, PackThatShowsTheButtonMakesTheDownloadUsable) {
  const QString pack = PackFolder(env.Root(), [](QString& ui) {
    ui.replace("<property name=\"visible\">\n    <bool>false</bool>\n   </property>\n", "");
    ui.replace("<property name=\"enabled\">\n    <bool>false</bool>\n   </property>\n", "");
  });
  CResourceSource::UseRoot(pack);
  SimulatorOnMainWindow printer(env, GetParam());
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  printer.Choose(main);
  auto* button = main.Item<QPushButton>(IdcFileTransfer);
  ASSERT_FALSE(button->isHidden());
  ASSERT_TRUE(button->isEnabled());

  std::vector<std::uint8_t> bytes(10000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x80 | (i % 127));
  const std::string path = env.Root() + "/printer.fls";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  prompt.fileAnswers.push_back({QString::fromStdString(path)});

  std::vector<int> progress;
  bool exitEnabledDuring = false;
  QString statusDuring;
  QString statusAfter;
  const auto watch = WhenModal<CFirmwareDownloadDlg>([&](CFirmwareDownloadDlg& window) {
    auto* bar = window.Item<QProgressBar>(IdcFirmwareProgress);
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
      if (value == 0) return;
      progress.push_back(value);
      exitEnabledDuring = exitEnabledDuring || window.GetDlgItem(IdOk)->isEnabled();
      statusDuring = window.GetDlgItemText(IdcFirmwareStatus);
    });
    window.Item<QPushButton>(IdcFirmwareStart)->click();
    statusAfter = window.GetDlgItemText(IdcFirmwareStatus);
    EXPECT_TRUE(window.GetDlgItem(IdOk)->isEnabled());
    window.Item<QPushButton>(IdOk)->click();
  });
  button->click();

  EXPECT_EQ(progress, (std::vector<int>{40, 81, 100}));
  EXPECT_FALSE(exitEnabledDuring);
  EXPECT_EQ(statusDuring, "Firmware is downloading...Don't turn off the printer!!!");
  EXPECT_EQ(statusAfter, "Finished to download firmware and Reset the printer!");
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Success to download firmware!");
  EXPECT_EQ(prompt.shown[0].caption, "Velmara");
  ASSERT_EQ(prompt.fileRequests.size(), 1u);

  std::vector<std::uint8_t> sent =
      GetParam() == Transport::Pty ? std::vector<std::uint8_t>{0x00} : std::vector<std::uint8_t>{};
  sent.insert(sent.end(), bytes.begin(), bytes.end());
  printer.sim.WaitForReceived(sent.size(), 5000);
  EXPECT_EQ(printer.sim.Received(), sent);
}

// A printer that cannot be reached: the window says so, nothing is sent.
TEST_P(ClassicFirmwareWindow, UnreachablePrinterIsReported) {
  CFirmwareDownloadDlg window;
  window.m_dev.m_settings.interfaceCode = GetParam() == Transport::Pty ? InterfaceSerial : InterfaceTcpIp;
  window.m_dev.m_settings.port = GetParam() == Transport::Pty ? "COM30" : "NET127.0.0.1";
  window.m_dev.m_settings.baud = GetParam() == Transport::Pty ? 115200 : 1;
  ASSERT_TRUE(window.Create());
  const std::string path = env.Root() + "/small.fls";
  std::ofstream(path, std::ios::binary) << "abc";
  window.Download(QString::fromStdString(path));
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Error : OpenPort! Please check printer");
  EXPECT_TRUE(window.GetDlgItem(IdOk)->isEnabled());
  window.Download(QString::fromStdString(env.Root() + "/missing.fls"));
  EXPECT_EQ(window.GetDlgItemText(IdcFirmwareStatus), "Error : File Open Error!");
}

// A printer that stops taking data during the download: the window keeps
// painting while the printer takes nothing, then the download ends with
// the send failure and Exit enabled again.
TEST_F(ClassicWindow, PrinterThatStopsReadingEndsTheDownload) {
  printersim::Options options;
  options.faults.stallAfterBytes = 20000;
  SimulatorOnMainWindow printer(env, Transport::Pty, options);
  CFirmwareDownloadDlg window;
  window.m_dev.m_settings.interfaceCode = InterfaceSerial;
  window.m_dev.m_settings.port = "COM7";
  window.m_dev.m_settings.baud = 115200;
  ASSERT_TRUE(window.Create());
  const std::string path = env.Root() + "/large.fls";
  std::ofstream(path, std::ios::binary) << std::string(512 * 1024, '\x80');

  // Ticks of the event loop in which the printer took nothing more.
  int quietTicks = 0;
  std::size_t lastCount = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const std::size_t now = printer.sim.ReceivedCount();
    if (now >= 20000 && now == lastCount) ++quietTicks;
    lastCount = now;
  });
  tick.start(100);
  window.Download(QString::fromStdString(path));
  tick.stop();

  EXPECT_GE(quietTicks, 2);
  EXPECT_EQ(window.GetDlgItemText(IdcFirmwareStatus), "Error : Send Failed!");
  EXPECT_TRUE(window.GetDlgItem(IdOk)->isEnabled());
  EXPECT_TRUE(prompt.shown.empty());
  EXPECT_LT(printer.sim.ReceivedCount(), 512u * 1024u);
  EXPECT_FALSE(window.m_dev.IsOpen());
}

// The Virtual Memory Switch Manager over the older build's connection: its
// read run, the pages without statistics and BLE box, then Save and its
// write run with switches in two pieces.
TEST_P(ClassicFirmwareWindow, SettingsToolRunsTheOlderRuns) {
  SimulatorOnMainWindow printer(env, GetParam());
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  printer.Choose(main);
  int tabs = 0;
  bool bleBox = true;
  bool editable = false;
  const auto watch = WhenModal<CDlgVMSM>([&](CDlgVMSM& manager) {
    auto* tab = manager.Item<QTabWidget>(CDlgVMSM::IdcTab);
    tabs = tab->count();
    tab->setCurrentIndex(2);
    CDialog* page3 = manager.Pages().at(2);
    bleBox = page3->GetDlgItem(CDlgVMSMTab3::IdcBle) != nullptr;
    editable = page3->Item<QComboBox>(CDlgVMSMTab3::IdcBaud)->isEditable();
    manager.Item<QPushButton>(IdOk)->click();
  });
  main.Item<QPushButton>(IdcVmsm)->click();
  EXPECT_EQ(tabs, 3);
  EXPECT_FALSE(bleBox);
  EXPECT_TRUE(editable);
  ASSERT_FALSE(prompt.shown.empty());
  EXPECT_EQ(prompt.shown.back().text, CResourceSource::LoadString(kStrVmsmSaved));
  bool elmRead = false;
  bool switchWritten = false;
  bool statistics = false;
  for (const std::string& line : printer.sim.CommandLog()) {
    elmRead = elmRead || line == "ESC M I";
    switchWritten = switchWritten || line.find("write sw=7") != std::string::npos;
    statistics = statistics || line.find("BS SO S") != std::string::npos;
  }
  EXPECT_TRUE(elmRead);
  EXPECT_TRUE(switchWritten);
  EXPECT_FALSE(statistics);
}

INSTANTIATE_TEST_SUITE_P(Transports, ClassicFirmwareWindow, ::testing::Values(Transport::Pty, Transport::Tcp),
                         TransportName);
