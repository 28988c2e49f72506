// The Virtual Memory Switch Manager run as a user runs it: from the main
// window's button, against the printer simulator over a pseudo-terminal
// (COM7) or over TCP on loopback, with a private settings store. A driver
// polled by the event loop acts on each modal window as it shows up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "AppTestEnv.h"
#include "app/MirelUtilityDlg.h"
#include "app/settings/DlgVMSM.h"
#include "app/settings/DlgVMSMTab1.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/DlgVMSMTab3.h"
#include "app/settings/DlgVMSMTab4.h"
#include "app/settings/Dlg_MsrAdvance.h"
#include "app/settings/VmsmProDlg.h"
#include "app/settings/VmsmTool.h"
#include "classic/app/ClassicTools.h"
#include "foundation/Registry.h"
#include "link/AppFlags.h"
#include "platform/ChildProcess.h"
#include "printersim/Simulator.h"
#include "resources/ResourceSource.h"
#include "settings/VmsmRun.h"
#include "tests/classic/ClassicEdition.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SimAttach.h"
#include "tests/support/StoreBlockers.h"

namespace {

// Acts on the tool's modal windows: every few milliseconds of event
// handling (the progress steps handle events too) it looks for a visible
// window of each template and calls its handler; a handler returns true
// when it is done with that window.
class WindowDriver {
 public:
  using Handler = std::function<bool(CDialog&)>;

  WindowDriver() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }

  void On(int templateId, Handler handler) { handlers_[templateId] = std::move(handler); }

 private:
  void Tick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible() || dialog->IsEnded()) continue;
      auto it = handlers_.find(dialog->TemplateId());
      if (it == handlers_.end() || !it->second) continue;
      // The handler runs from a timer of its own, so that this one goes on
      // ticking when the handler opens a modal window (a timer does not
      // fire again while its own handler runs); until it returns it is off
      // the list.
      const int id = dialog->TemplateId();
      QPointer<QWidget> alive(dialog);
      QTimer::singleShot(0, &timer_, [this, id, alive, handler = std::move(it->second)]() mutable {
        auto* d = dynamic_cast<CDialog*>(alive.data());
        if (d == nullptr || d->IsEnded() || !handler(*d)) handlers_[id] = std::move(handler);
      });
      it->second = nullptr;
      return;
    }
  }

  QTimer timer_;
  std::map<int, Handler> handlers_;
};

// A prompt that also lets the test look around when a message box shows.
class WatchingPrompt : public CScriptedPrompt {
 public:
  std::function<void()> onShow;
  int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned style) override {
    if (onShow) onShow();
    return CScriptedPrompt::MessageBox(parent, text, caption, style);
  }
};

void Choose(CDialog& page, int id, int index) {
  ChooseEntry(page.Item<QComboBox>(id), index);
}

void Type(CDialog& page, int id, const QString& text) {
  page.Item<QLineEdit>(id)->setText(text);
}

void Click(CDialog& dialog, int id) {
  dialog.Item<QAbstractButton>(id)->click();
}

QString ListText(CDialog& page, int id) {
  return page.Item<QComboBox>(id)->currentText();
}

CDialog& PageOf(CDialog& manager, int tab) {
  auto& window = dynamic_cast<CDlgVMSM&>(manager);
  window.Item<QTabWidget>(CDlgVMSM::IdcTab)->setCurrentIndex(tab);
  return *window.Pages().at(tab);
}

// The tool from the main window's button against a simulated printer on
// the transport Link() names.
class VmsmToolBase : public testing::Test {
 protected:
  virtual Transport Link() const = 0;

  void SetUp() override {
    CResourceSource::UseProgram();
    CMirelUtilityDlg::SetToolLauncher(IdcVmsm, RunVmsmTool);
  }

  void TearDown() override {
    if (sim_) sim_->Stop();
  }

  // A printer of the model, its state changed by the JSON members given.
  void StartPrinter(const std::string& model, const std::string& stateJson = "", printersim::Faults faults = {}) {
    printersim::Options options;
    options.model = model;
    options.firmware = "V1.02 090216";
    options.faults = faults;
    if (!stateJson.empty()) {
      options.stateFile = env_.Root() + "/printer.json";
      std::ofstream(options.stateFile) << stateJson;
    }
    if (Link() == Transport::Pty) {
      options.comLinkDir = env_.Root() + "/com";
      options.comLinkNumber = 7;
    }
    sim_ = std::make_unique<printersim::Simulator>(options);
    if (Link() == Transport::Pty)
      ASSERT_FALSE(sim_->StartPty().empty());
    else
      ASSERT_GT(sim_->StartTcp(0), 0);
  }

  // The main window, pointed at the printer as a user would point it.
  void OpenMainWindow() {
    main_ = std::make_unique<CMirelUtilityDlg>();
    ASSERT_TRUE(main_->Create());
    if (Link() == Transport::Pty) {
      auto* ports = main_->Item<QComboBox>(IdcPort);
      ASSERT_GE(ports->findText("COM7"), 0);
      ChooseEntry(ports, ports->findText("COM7"));
    } else {
      ChooseEntry(main_->Item<QComboBox>(IdcInterface), 3);
      main_->SetDlgItemText(IdcIpAddress, "127.0.0.1");
      main_->SetDlgItemText(IdcTcpPort, QString::number(sim_->TcpPort()));
    }
  }

  void PressToolButton() { main_->Item<QPushButton>(IdcVmsm)->click(); }

  // The tool's connection: the main window's own, or the one the edition's
  // tool keeps with the host.
  virtual bool ConnectionOpen() { return main_->m_util.Dev().IsOpen(); }

  QJsonObject PrinterState() const {
    return QJsonDocument::fromJson(QByteArray::fromStdString(sim_->StateJson())).object();
  }
  QString Switch(int n) const { return PrinterState()["switches"].toObject()[QString::number(n)].toString(); }

  int LogCount(const std::string& text) const {
    int n = 0;
    for (const std::string& line : sim_->CommandLog()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  static std::uint32_t Stored(const char* name) {
    std::uint32_t v = 0;
    EXPECT_TRUE(ReadRegDword(kVelmaraKey, name, v)) << name;
    return v;
  }

  QStringList Shown() const {
    QStringList texts;
    for (const auto& s : prompt_.shown) texts << s.text;
    return texts;
  }

  AppTestEnv env_;
  WatchingPrompt prompt_;
  std::unique_ptr<printersim::Simulator> sim_;
  std::unique_ptr<CMirelUtilityDlg> main_;
  WindowDriver driver_;
};

class VmsmTool : public VmsmToolBase, public testing::WithParamInterface<Transport> {
 protected:
  Transport Link() const override { return GetParam(); }
};

// What the main program and velmara-classic share: the same windows over
// each one's own connection and runs.
enum class Edition { Main, Classic };

class SharedVmsmTool : public VmsmToolBase, public testing::WithParamInterface<std::tuple<Edition, Transport>> {
 protected:
  Transport Link() const override { return std::get<1>(GetParam()); }

  void SetUp() override {
    VmsmToolBase::SetUp();
    if (std::get<0>(GetParam()) == Edition::Classic) classic_.emplace();
  }
  bool ConnectionOpen() override {
    if (std::get<0>(GetParam()) == Edition::Classic) return IsClassicVmsmConnectionOpen(main_->ToolHost());
    return VmsmToolBase::ConnectionOpen();
  }

  void TearDown() override {
    VmsmToolBase::TearDown();
    classic_.reset();
  }

  std::optional<ClassicEdition> classic_;
};

std::string SharedName(const testing::TestParamInfo<std::tuple<Edition, Transport>>& info) {
  const std::string edition = std::get<0>(info.param) == Edition::Main ? "Main" : "Classic";
  return edition + (std::get<1>(info.param) == Transport::Pty ? "Pty" : "Tcp");
}

// Density code 5, code page 33, 14400 baud and serial condition 3 at 0.
constexpr const char* kEditedPrinter = R"({"switches": {"1": "00001101", "2": "00001100"},
                                           "serial": {"1": "14400", "3": "0"}})";

TEST_P(VmsmTool, ReadShowsThePrintersValuesAndSaveWritesTheEdits) {
  StartPrinter("MX-Elm", kEditedPrinter);
  OpenMainWindow();

  QString title, density, codePage, speed, settingsText, units, tearOff, baud, stopBits;
  int tabs = 0, codePageAt = -1;
  bool tearOffEnabled = true, pinMasked = false, bluetoothEnabled = true, bleShown = true;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    title = manager.windowTitle();
    tabs = manager.Item<QTabWidget>(CDlgVMSM::IdcTab)->count();

    CDialog& p1 = PageOf(manager, 0);
    density = ListText(p1, CDlgVMSMTab1::IdcDensity);
    codePage = ListText(p1, CDlgVMSMTab1::IdcCodePage);
    codePageAt = p1.Item<QComboBox>(CDlgVMSMTab1::IdcCodePage)->currentIndex();
    speed = ListText(p1, CDlgVMSMTab1::IdcSpeed);
    settingsText = p1.GetDlgItemText(CDlgVMSMTab1::IdcSettingsText);
    Choose(p1, CDlgVMSMTab1::IdcDensity, 6);  // "  90%"
    Click(p1, CDlgVMSMTab1::IdcFontB);

    CDialog& p2 = PageOf(manager, 1);
    units = p2.GetDlgItemText(CDlgVMSMTab2::IdcTearOffUnits);
    tearOff = p2.GetDlgItemText(CDlgVMSMTab2::IdcTearOff);
    tearOffEnabled = p2.GetDlgItem(CDlgVMSMTab2::IdcTearOff)->isEnabled();
    Choose(p2, CDlgVMSMTab2::IdcService, 1);  // "Label" unlocks the tear-off position
    Type(p2, CDlgVMSMTab2::IdcTearOff, "200");
    Type(p2, CDlgVMSMTab2::IdcTimeOff, "45");
    Choose(p2, CDlgVMSMTab2::IdcTrigger, 2);
    // The card reader dialog, opened from the page: dynamic sentinels,
    // track 1's start code typed in hexadecimal.
    WindowDriver* driver = &driver_;
    driver->On(CDlg_MsrAdvance::kTemplate, [](CDialog& msr) {
      Click(msr, CDlg_MsrAdvance::IdcSentinelDynamic);
      Click(msr, CDlg_MsrAdvance::IdcHexInput);
      Type(msr, CDlg_MsrAdvance::IdcTrack1Start, "53 54 41 52 54 39");
      for (int id : {CDlg_MsrAdvance::IdcTrack2Start, CDlg_MsrAdvance::IdcTrack3Start}) Type(msr, id, "41");
      Click(msr, IdOk);
      return true;
    });
    Click(p2, CDlgVMSMTab2::IdcAdvance);

    CDialog& p3 = PageOf(manager, 2);
    baud = ListText(p3, CDlgVMSMTab3::IdcBaud);
    stopBits = ListText(p3, CDlgVMSMTab3::IdcStopBits);
    pinMasked = p3.Item<QLineEdit>(CDlgVMSMTab3::IdcPin)->echoMode() == QLineEdit::Password;
    bluetoothEnabled = p3.GetDlgItem(CDlgVMSMTab3::IdcPin)->isEnabled();
    bleShown = !p3.GetDlgItem(CDlgVMSMTab3::IdcBle)->isHidden();
    Choose(p3, CDlgVMSMTab3::IdcBaud, 2);      // 9600
    Choose(p3, CDlgVMSMTab3::IdcParity, 1);    // Odd
    Choose(p3, CDlgVMSMTab3::IdcStopBits, 0);  // 1
    Click(p3, CDlgVMSMTab3::IdcBluetoothSetting);
    Type(p3, CDlgVMSMTab3::IdcPin, "2468");
    Type(p3, CDlgVMSMTab3::IdcName, "MX-Test");
    Choose(p3, CDlgVMSMTab3::IdcSecurity, 0);
    Click(manager, IdOk);
    return true;
  });
  PressToolButton();

  // What the pages showed after the read.
  EXPECT_EQ(title, "Virtual Memory Switch Manager  (fw:V1.02 090216)");
  EXPECT_EQ(tabs, 3);
  EXPECT_EQ(density, "print density 140%");
  EXPECT_EQ(codePageAt, 33);
  EXPECT_EQ(codePage, "Reserved");
  EXPECT_EQ(speed, "100mm/s");
  EXPECT_EQ(settingsText, "(KOREA C-5601)");
  EXPECT_EQ(units, "units (0~320)");
  EXPECT_EQ(tearOff, "300");
  EXPECT_FALSE(tearOffEnabled);
  EXPECT_EQ(baud, "19200");
  EXPECT_EQ(stopBits, "2");
  EXPECT_TRUE(pinMasked);
  EXPECT_FALSE(bluetoothEnabled);
  EXPECT_FALSE(bleShown);

  ASSERT_EQ(Shown(), QStringList{"Success to set VMSM configuration! \r\nPlease reset printer power."});
  EXPECT_EQ(prompt_.shown[0].caption, "Velmara");
  EXPECT_FALSE(ConnectionOpen());

  // The printer holds the edits ("2" characters kept c1 to c3 of switch 1).
  EXPECT_EQ(Switch(1), "00001110");  // double-byte on, density code 6
  EXPECT_EQ(Switch(5), "00101101");  // 45 minutes
  EXPECT_EQ(Switch(7), "00110000");  // trigger 2
  EXPECT_EQ(Switch(8), "01010001");  // dynamic sentinels, label service, font B
  const QJsonObject state = PrinterState();
  EXPECT_EQ(state["serial"].toObject()["1"].toString(), "9600");
  EXPECT_EQ(state["serial"].toObject()["2"].toString(), "1");
  EXPECT_EQ(state["serial"].toObject()["3"].toString(), "1");
  EXPECT_EQ(state["tearOff"].toInt(), 200);
  EXPECT_EQ(state["tracks"].toArray()[0].toObject()["start"].toString(), "START9");
  const QJsonObject bt = state["bluetooth"].toObject();
  EXPECT_EQ(bt["pin"].toString(), "2468");
  EXPECT_EQ(bt["name"].toString(), "MX-Test");
  EXPECT_EQ(bt["security"].toInt(), 0);

  // And so does the store.
  EXPECT_EQ(Stored("Density"), 6u);
  EXPECT_EQ(Stored("CodePage"), 33u);
  EXPECT_EQ(Stored("FontType"), 1u);
  EXPECT_EQ(Stored("Service"), 1u);
  EXPECT_EQ(Stored("TimeOff"), 45u);
  EXPECT_EQ(Stored("CuttingPosition"), 200u);
  EXPECT_EQ(Stored("Msr"), 2u);
  EXPECT_EQ(Stored("Sentinel"), 2u);
  EXPECT_EQ(Stored("Baudrate"), 9600u);
  EXPECT_EQ(Stored("Parity"), 1u);
  EXPECT_EQ(Stored("Flowcontrol"), 1u);
}

// Default: the list change is dropped, the new power-off time reaches the
// store but not the printer, which gets its factory block.
TEST_P(VmsmTool, DefaultRestoresTheFactoryStateAndStoresTheEdits) {
  StartPrinter("MX-Elm", kEditedPrinter);
  OpenMainWindow();
  int writesAfterNo = -1;
  prompt_.answers = {IdNo, IdYes, IdOk};
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    Choose(PageOf(manager, 0), CDlgVMSMTab1::IdcDensity, 0);
    Type(PageOf(manager, 1), CDlgVMSMTab2::IdcTimeOff, "30");
    // The first question is answered No: nothing is sent, the window stays.
    Click(manager, CDlgVMSM::IdcDefault);
    writesAfterNo = LogCount("write") + (manager.IsEnded() ? 100 : 0);
    Click(manager, CDlgVMSM::IdcDefault);
    return true;
  });
  PressToolButton();

  EXPECT_EQ(writesAfterNo, 0);
  const QString question =
      "Restore the printer to its factory settings?\r\nThe printer's current settings will be replaced.";
  EXPECT_EQ(Shown(),
            (QStringList{question, question, "Success to set VMSM configuration! \r\nPlease reset printer power."}));
  EXPECT_EQ(LogCount("GS ( E fn=03 len=11 write sw="), 7);
  EXPECT_EQ(LogCount("len=10 write sw="), 0);
  EXPECT_EQ(Switch(1), "00001100");  // factory density code 4
  EXPECT_EQ(Switch(5), "00001111");  // factory 15 minutes
  EXPECT_EQ(Stored("Density"), 5u);  // as read
  EXPECT_EQ(Stored("TimeOff"), 30u);
  EXPECT_FALSE(ConnectionOpen());
}

TEST_P(VmsmTool, ForeignModelIsRefusedWithTheBarAtFive) {
  StartPrinter("XP-Other");
  OpenMainWindow();
  bool managerShown = false;
  driver_.On(CDlgVMSM::kTemplate, [&managerShown](CDialog&) { return managerShown = true; });
  int bar = -1;
  prompt_.onShow = [this, &bar] {
    for (QProgressBar* b : main_->findChildren<QProgressBar*>()) bar = b->value();
  };
  PressToolButton();
  EXPECT_EQ(Shown(), QStringList{"Printer model is not matched!"});
  EXPECT_EQ(prompt_.shown[0].caption, "Velmara");
  EXPECT_EQ(bar, 5);
  EXPECT_FALSE(managerShown);
  EXPECT_FALSE(ConnectionOpen());
}

// Cancel during the read run: the window goes when the run has ended, the
// run goes on to its end, and nothing is said.
TEST_P(SharedVmsmTool, CancelDuringTheReadRun) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  bool managerShown = false;
  driver_.On(CDlgVMSM::kTemplate, [&managerShown](CDialog&) { return managerShown = true; });
  int cancelledAt = 0;
  bool runningAfterCancel = false, shownAfterCancel = false, cancelEnabled = true;
  QString statusAfterCancel, statusLater;
  driver_.On(CVmsmProDlg::kTemplate, [&](CDialog& d) {
    auto& progress = dynamic_cast<CVmsmProDlg&>(d);
    if (progress.m_progress < 12) return false;
    cancelledAt = progress.m_progress;
    // Escape and the close box act as Cancel does.
    if (Link() == Transport::Pty)
      QTest::keyClick(&progress, Qt::Key_Escape);
    else
      progress.close();
    runningAfterCancel = progress.IsRunning();
    shownAfterCancel = progress.isVisible();
    cancelEnabled = progress.GetDlgItem(IdCancel)->isEnabled();
    statusAfterCancel = progress.GetDlgItemText(CVmsmProDlg::IdcStatus);
    return true;
  });
  // The window stays, saying so, while the run goes on (the run's steps
  // handle events, so this watch sees it until it goes).
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = dynamic_cast<CVmsmProDlg*>(QApplication::activeModalWidget());
    if (cancelledAt > 0 && progress != nullptr && progress->isVisible())
      statusLater = progress->GetDlgItemText(CVmsmProDlg::IdcStatus);
  });
  watch.start(5);
  PressToolButton();
  EXPECT_GE(cancelledAt, 12);
  EXPECT_TRUE(runningAfterCancel);
  EXPECT_TRUE(shownAfterCancel);
  EXPECT_FALSE(cancelEnabled);
  EXPECT_EQ(statusAfterCancel, "Stopping...");
  EXPECT_EQ(statusLater, "Stopping...");
  EXPECT_TRUE(prompt_.shown.empty());
  EXPECT_FALSE(managerShown);
  EXPECT_EQ(LogCount("US US i s"), 1);  // the last read of the run
  EXPECT_FALSE(ConnectionOpen());
}

// While a run executes, its progress steps let clicks on the main window
// through: a second tool, Exit, Escape and the close box are all ignored.
TEST_P(SharedVmsmTool, MainWindowStartsNothingWhileARunExecutes) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  bool clicked = false;
  driver_.On(CVmsmProDlg::kTemplate, [&](CDialog& d) {
    if (dynamic_cast<CVmsmProDlg&>(d).m_progress < 10) return false;
    PressToolButton();
    main_->Item<QPushButton>(IdOk)->click();
    static_cast<QDialog*>(main_.get())->reject();  // Escape
    main_->close();
    return clicked = true;
  });
  driver_.On(CDlgVMSM::kTemplate, [](CDialog& manager) {
    Click(manager, IdCancel);
    return true;
  });
  PressToolButton();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(LogCount("GS I C"), 1);
  EXPECT_FALSE(main_->IsEnded());
  EXPECT_FALSE(main_->IsToolRunning());
  EXPECT_TRUE(prompt_.shown.empty());
  std::uint32_t v = 0;
  EXPECT_FALSE(ReadRegDword(kVelmaraKey, "uPortType", v));  // Exit stored nothing
}

// MX-Ivy with statistics: a fourth tab; no card reader and no double-byte
// mode. Cancel in the manager closes the connection and writes nothing.
TEST_P(VmsmTool, StatisticsTabAndTheRulesOfAModelWithoutReader) {
  ASSERT_TRUE(WriteRegDword(kVelmaraKey, "ShowStatistics", 1));
  StartPrinter("MX-Ivy");
  OpenMainWindow();
  QStringList tabs;
  QString motor, trigger;
  bool noteShown = true, triggerEnabled = true, advanceEnabled = true, doubleByteEnabled = true;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    auto* tab = manager.Item<QTabWidget>(CDlgVMSM::IdcTab);
    for (int i = 0; i < tab->count(); ++i) tabs << tab->tabText(i);
    doubleByteEnabled = PageOf(manager, 0).GetDlgItem(CDlgVMSMTab1::IdcDoubleByteOn)->isEnabled();
    CDialog& p2 = PageOf(manager, 1);
    trigger = ListText(p2, CDlgVMSMTab2::IdcTrigger);
    triggerEnabled = p2.GetDlgItem(CDlgVMSMTab2::IdcTrigger)->isEnabled();
    advanceEnabled = p2.GetDlgItem(CDlgVMSMTab2::IdcAdvance)->isEnabled();
    CDialog& p4 = PageOf(manager, 3);
    motor = p4.GetDlgItemText(CDlgVMSMTab4::IdcMotor);
    noteShown = !p4.GetDlgItem(CDlgVMSMTab4::IdcUnsupported)->isHidden();
    Click(manager, IdCancel);
    return true;
  });
  PressToolButton();
  showStatistics = 0;
  EXPECT_EQ(tabs, (QStringList{"Printer Setting 1", "Printer Setting 2", "Printer interface", "Statistics"}));
  EXPECT_EQ(motor, "1234");
  EXPECT_FALSE(noteShown);
  EXPECT_EQ(trigger, "Not used MSR trigger");
  EXPECT_FALSE(triggerEnabled);
  EXPECT_FALSE(advanceEnabled);
  EXPECT_FALSE(doubleByteEnabled);
  EXPECT_TRUE(prompt_.shown.empty());
  EXPECT_EQ(LogCount("write"), 0);
  EXPECT_FALSE(ConnectionOpen());
}

// The printer goes away during the write run: the run fails within the
// exchanges' time-outs, the user is told, nothing is stored.
TEST_P(SharedVmsmTool, PrinterThatVanishesDuringTheWriteRun) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  std::thread pull;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    pull = std::thread([this] {
      if (sim_->WaitForCommand("write sw=5", 20000)) sim_->Stop();
    });
    Click(manager, IdOk);
    return true;
  });
  PressToolButton();
  pull.join();
  EXPECT_EQ(Shown(), QStringList{"Failed to save VMSM configuration!\r\nPlease check your printer state."});
  std::uint32_t v = 0;
  EXPECT_FALSE(ReadRegDword(kVelmaraKey, "Density", v));
  EXPECT_FALSE(ConnectionOpen());
}

// The progress window alone: a read on a model without serial interface
// ends at 71 and the completion phase fills the bar; mode 0 runs nothing.
TEST_P(VmsmTool, ProgressWindowFillsTheBarAfterTheRun) {
  StartPrinter("MX-Birch");
  CCommonUtil util;
  ASSERT_TRUE(AttachToSimulator(*sim_, Link(), env_, util.m_pendingSettings));
  if (Link() == Transport::Pty) util.m_pendingSettings.port = "COM7";
  util.ApplySettings();
  CCommonVmsm vmsm;
  vmsm.m_util = &util;

  QStringList statuses;
  QString title;
  bool fixedFrame = false;
  driver_.On(CVmsmProDlg::kTemplate, [&](CDialog& d) {
    auto& progress = dynamic_cast<CVmsmProDlg&>(d);
    title = progress.windowTitle();
    fixedFrame = !(progress.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    if (statuses.isEmpty() || statuses.last() != progress.GetDlgItemText(CVmsmProDlg::IdcStatus))
      statuses << progress.GetDlgItemText(CVmsmProDlg::IdcStatus);
    return false;
  });
  CVmsmProDlg read;
  read.m_mode = VmsmRunRead;
  read.m_vmsm = &vmsm;
  EXPECT_EQ(read.DoModal(), IdOk);
  EXPECT_EQ(title, "Virtual Memory Switch Manager");
  EXPECT_TRUE(fixedFrame);
  EXPECT_EQ(read.m_progress, 100);
  EXPECT_EQ(read.m_status, "Completed....: 100 %");
  EXPECT_TRUE(read.m_message.isEmpty());
  // The template's text until the run starts, then the run's steps (the
  // completion phase handles no events).
  ASSERT_GT(statuses.size(), 1);
  EXPECT_EQ(statuses[0], "0 %");
  for (const QString& status : statuses.mid(1)) {
    const QRegularExpressionMatch m = QRegularExpression(R"(^Get status : (\d+) %$)").match(status);
    ASSERT_TRUE(m.hasMatch()) << status.toStdString();
    EXPECT_LE(m.captured(1).toInt(), 71);
  }
  util.Dev().Close();

  CVmsmProDlg none;
  none.m_vmsm = &vmsm;
  EXPECT_EQ(none.DoModal(), IdCancel);
  EXPECT_EQ(LogCount("GS I C"), 1);
}

// A refused entry never reaches the printer: Save checks every edited
// field again, shows its message and sends nothing.
TEST_P(VmsmTool, RefusedEntriesAreNeverSent) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  QStringList messagesAtSave;
  int bytesBeforeSave = -1, bytesAfterRefusals = -1;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    bytesBeforeSave = static_cast<int>(sim_->Received().size());
    CDialog& p2 = PageOf(manager, 1);
    Choose(p2, CDlgVMSMTab2::IdcService, 1);  // "Label": the tear-off position may be edited
    auto* tearOff = p2.Item<QLineEdit>(CDlgVMSMTab2::IdcTearOff);
    tearOff->selectAll();
    QTest::keyClicks(tearOff, "321");
    Click(manager, IdOk);
    tearOff->setText("320");
    auto* timeOff = p2.Item<QLineEdit>(CDlgVMSMTab2::IdcTimeOff);
    timeOff->selectAll();
    QTest::keyClicks(timeOff, "91");
    PageOf(manager, 0);
    Click(manager, IdOk);
    messagesAtSave = Shown();
    bytesAfterRefusals = static_cast<int>(sim_->Received().size());
    EXPECT_FALSE(manager.IsEnded());
    EXPECT_EQ(manager.Item<QTabWidget>(CDlgVMSM::IdcTab)->currentIndex(), 1);
    EXPECT_EQ(manager.focusWidget(), timeOff);
    Click(manager, IdCancel);
    return true;
  });
  PressToolButton();
  EXPECT_EQ(messagesAtSave, (QStringList{"Enter an integer between 0 and 320.", "Enter an integer between 0 and 90."}));
  EXPECT_EQ(bytesAfterRefusals, bytesBeforeSave);  // not one byte after the read
  EXPECT_EQ(LogCount("write"), 0);
  std::uint32_t v = 0;
  EXPECT_FALSE(ReadRegDword(kVelmaraKey, "CuttingPosition", v));
  EXPECT_EQ(PrinterState()["tearOff"].toInt(), 300);
  EXPECT_FALSE(ConnectionOpen());
}

// An empty end code, which the card reader dialog accepts, is written and
// read back: the next use of the tool reads the printer as before.
TEST_P(VmsmTool, EmptyEndCodeIsWrittenAndReadBack) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  driver_.On(CDlgVMSM::kTemplate, [this](CDialog& manager) {
    CDialog& p2 = PageOf(manager, 1);
    driver_.On(CDlg_MsrAdvance::kTemplate, [](CDialog& msr) {
      Click(msr, CDlg_MsrAdvance::IdcSentinelDynamic);
      Type(msr, CDlg_MsrAdvance::IdcTrack2End, "");
      Click(msr, IdOk);
      return true;
    });
    Click(p2, CDlgVMSMTab2::IdcAdvance);
    Click(manager, IdOk);
    return true;
  });
  PressToolButton();
  ASSERT_EQ(Shown(), QStringList{"Success to set VMSM configuration! \r\nPlease reset printer power."});
  EXPECT_EQ(LogCount("write end track=2"), 1);
  EXPECT_EQ(PrinterState()["tracks"].toArray()[1].toObject()["end"].toString(), "");
  EXPECT_EQ(PrinterState()["tracks"].toArray()[1].toObject()["start"].toString(), "START2");

  prompt_.shown.clear();
  QString endShown = "unset";
  driver_.On(CDlgVMSM::kTemplate, [this, &endShown](CDialog& manager) {
    CDialog& p2 = PageOf(manager, 1);
    driver_.On(CDlg_MsrAdvance::kTemplate, [&endShown](CDialog& msr) {
      endShown = msr.GetDlgItemText(CDlg_MsrAdvance::IdcTrack2End);
      Click(msr, IdCancel);
      return true;
    });
    Click(p2, CDlgVMSMTab2::IdcAdvance);
    Click(manager, IdCancel);
    return true;
  });
  PressToolButton();
  EXPECT_TRUE(prompt_.shown.empty()) << Shown().join("|").toStdString();  // no "Failed to read track2 sentinal code!"
  EXPECT_EQ(endShown, "");
  EXPECT_EQ(LogCount("read track=2"), 2);
}

// Save with a store this user may only read: the printer takes the edits,
// and after the success the user is told that this computer kept none of
// them; the store keeps the values it had.
TEST_P(VmsmTool, SaveWithAReadOnlyStoreSaysTheValuesWereNotKept) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  ASSERT_TRUE(WriteRegDword(kVelmaraKey, "Density", 2));
  const QString switchBefore = Switch(1);
  std::optional<ScopedFileUser> nobody;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    Choose(PageOf(manager, 0), CDlgVMSMTab1::IdcDensity, 6);  // "  90%"
    nobody.emplace();
    env_.ReopenStore();
    Click(manager, IdOk);
    return true;
  });
  PressToolButton();
  ASSERT_TRUE(nobody && nobody->Active());
  nobody.reset();
  env_.ReopenStore();
  EXPECT_EQ(Shown(), (QStringList{"Success to set VMSM configuration! \r\nPlease reset printer power.",
                                  "The printer has taken the settings, but the settings store cannot be written:\r\n" +
                                      QString::fromStdString(env_.Registry()) +
                                      "\r\nThe values were not kept on this computer."}));
  ASSERT_EQ(prompt_.shown.size(), 2u);
  EXPECT_EQ(prompt_.shown[1].style, unsigned(MbOk | MbIconExclamation));
  EXPECT_NE(Switch(1), switchBefore);
  EXPECT_EQ(Stored("Density"), 2u);
  std::uint32_t unset = 0;
  EXPECT_FALSE(ReadRegDword(kVelmaraKey, "Speed", unset));
}

// Escape in a page field is the manager's Cancel: the window closes, nothing
// is sent and the connection, open while the manager shows, is closed.
TEST_P(SharedVmsmTool, EscapeInAPageFieldCancels) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  bool ended = false, openInManager = false;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    openInManager = ConnectionOpen();
    auto* edit = PageOf(manager, 1).Item<QLineEdit>(CDlgVMSMTab2::IdcTimeOff);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    ended = manager.IsEnded() && manager.DialogResult() == IdCancel;
    return true;
  });
  PressToolButton();
  EXPECT_TRUE(openInManager);
  EXPECT_TRUE(ended);
  EXPECT_EQ(LogCount("write"), 0);
  EXPECT_TRUE(prompt_.shown.empty());
  EXPECT_FALSE(ConnectionOpen());
}

// Escape after the Bluetooth write, while the printer is given time: every
// command has been sent, so the user is told of success and the store
// holds what the printer holds.
TEST_P(VmsmTool, EscapeAfterTheLastCommandKeepsTheSuccess) {
  StartPrinter("MX-Elm");
  OpenMainWindow();
  driver_.On(CDlgVMSM::kTemplate, [this](CDialog& manager) {
    Choose(PageOf(manager, 0), CDlgVMSMTab1::IdcDensity, 6);
    CDialog& p3 = PageOf(manager, 2);
    Click(p3, CDlgVMSMTab3::IdcBluetoothSetting);
    Type(p3, CDlgVMSMTab3::IdcName, "MX-Late");
    driver_.On(CVmsmProDlg::kTemplate, [this](CDialog& d) {
      if (LogCount("US US p") == 0) return false;
      QTest::keyClick(&d, Qt::Key_Escape);
      return true;
    });
    Click(manager, IdOk);
    return true;
  });
  PressToolButton();
  EXPECT_EQ(Shown(), QStringList{"Success to set VMSM configuration! \r\nPlease reset printer power."});
  EXPECT_EQ(PrinterState()["bluetooth"].toObject()["name"].toString(), "MX-Late");
  EXPECT_EQ(LogCount(" leave"), 1);
  EXPECT_EQ(Switch(1).right(3), "110");
  EXPECT_EQ(Stored("Density"), 6u);
  EXPECT_FALSE(ConnectionOpen());
}

// Counters of a printer read before are not shown for one without
// statistics.
TEST_P(VmsmTool, StatisticsOfAnEarlierPrinterAreNotShown) {
  ASSERT_TRUE(WriteRegDword(kVelmaraKey, "ShowStatistics", 1));
  StartPrinter("MX-Elm");
  OpenMainWindow();
  QStringList motors;
  QList<bool> notes;
  auto look = [&](CDialog& manager) {
    CDialog& p4 = PageOf(manager, 3);
    motors << p4.GetDlgItemText(CDlgVMSMTab4::IdcMotor);
    notes << !p4.GetDlgItem(CDlgVMSMTab4::IdcUnsupported)->isHidden();
    Click(manager, IdCancel);
    return true;
  };
  driver_.On(CDlgVMSM::kTemplate, look);
  PressToolButton();
  printersim::Faults faults;
  faults.statisticsUnanswered = true;
  sim_->SetFaults(faults);
  driver_.On(CDlgVMSM::kTemplate, look);
  PressToolButton();
  showStatistics = 0;
  EXPECT_EQ(motors, (QStringList{"1234", "0"}));
  EXPECT_EQ(notes, (QList<bool>{false, true}));
}

// A static sentinel whose code the dialog refuses: the message names it and
// the edits open so that the user can fix it; the fixed code is written.
TEST_P(VmsmTool, RefusedCodeOfAStaticSentinelCanBeFixed) {
  StartPrinter("MX-Elm", R"({"switches": {"8": "00100000"},
                             "tracks": [{"start": "ABCDEFGHIJKL", "end": "END1"}, {"start": "S2", "end": "E2"},
                                        {"start": "S3", "end": "E3"}]})");
  OpenMainWindow();
  QStringList messages;
  bool enabledAfter = false, focused = false;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    driver_.On(CDlg_MsrAdvance::kTemplate, [&](CDialog& msr) {
      EXPECT_TRUE(msr.Item<QAbstractButton>(CDlg_MsrAdvance::IdcSentinelStatic)->isChecked());
      EXPECT_FALSE(msr.GetDlgItem(CDlg_MsrAdvance::IdcTrack1Start)->isEnabled());
      Click(msr, IdOk);
      messages = Shown();
      enabledAfter = msr.GetDlgItem(CDlg_MsrAdvance::IdcTrack1Start)->isEnabled();
      focused = msr.focusWidget() == msr.GetDlgItem(CDlg_MsrAdvance::IdcTrack1Start);
      Type(msr, CDlg_MsrAdvance::IdcTrack1Start, "ABCDEFGHIJ");
      Click(msr, IdOk);
      return true;
    });
    Click(PageOf(manager, 1), CDlgVMSMTab2::IdcAdvance);
    Click(manager, IdOk);
    return true;
  });
  PressToolButton();
  EXPECT_EQ(messages.value(0), "Invalid value!\r\nSentinel length is over 10 ( length range : 1~10 )");
  EXPECT_TRUE(enabledAfter);
  EXPECT_TRUE(focused);
  EXPECT_EQ(PrinterState()["tracks"].toArray()[0].toObject()["start"].toString(), "ABCDEFGHIJ");
  EXPECT_EQ(Switch(8).mid(1, 2), "01");  // still static
  EXPECT_EQ(Shown().last(), "Success to set VMSM configuration! \r\nPlease reset printer power.");
}

// The store's switch set from a terminal, as an administrator would: the
// window then reads the usage counters and shows the Statistics page.
TEST_P(VmsmTool, StatisticsPageAfterTheCommandLineSetsTheSwitch) {
  const platform::ChildResult set = platform::RunProgramCaptured(VELMARA_CLI, {"config", "set", "ShowStatistics", "1"});
  ASSERT_TRUE(set.started);
  ASSERT_EQ(set.exitCode, 0);
  StartPrinter("MX-Elm");
  OpenMainWindow();
  QStringList tabs;
  QString motor;
  driver_.On(CDlgVMSM::kTemplate, [&](CDialog& manager) {
    auto* tab = manager.Item<QTabWidget>(CDlgVMSM::IdcTab);
    for (int i = 0; i < tab->count(); ++i) tabs << tab->tabText(i);
    motor = PageOf(manager, 3).GetDlgItemText(CDlgVMSMTab4::IdcMotor);
    Click(manager, IdCancel);
    return true;
  });
  PressToolButton();
  showStatistics = 0;
  EXPECT_EQ(tabs, (QStringList{"Printer Setting 1", "Printer Setting 2", "Printer interface", "Statistics"}));
  EXPECT_EQ(motor, "1234");
}

// velmara-classic asks a silent printer again and again for about a
// minute: meanwhile the window takes events, and Cancel ends the asking
// after the read under way, with nothing said.
using ClassicSilentPrinter = SharedVmsmTool;

TEST_P(ClassicSilentPrinter, CancelWhileThePrinterIsAskedAgain) {
  printersim::Faults silent;
  silent.silent = true;
  StartPrinter("MX-Elm", "", silent);
  OpenMainWindow();
  int askedAtCancel = -1;
  bool running = false;
  driver_.On(CVmsmProDlg::kTemplate, [&](CDialog& d) {
    // The information question sent a second time: identification is well
    // under way, and this window still gets its events.
    if (LogCount("GS I E") < 2) return false;
    askedAtCancel = LogCount("GS I");
    running = dynamic_cast<CVmsmProDlg&>(d).IsRunning();
    QTest::keyClick(&d, Qt::Key_Escape);
    return true;
  });
  PressToolButton();
  EXPECT_TRUE(running);
  ASSERT_GE(askedAtCancel, 2);
  EXPECT_LE(LogCount("GS I"), askedAtCancel + 1);  // a question already on its way at most
  EXPECT_TRUE(prompt_.shown.empty());
  EXPECT_FALSE(ConnectionOpen());
}

INSTANTIATE_TEST_SUITE_P(Transports, VmsmTool, testing::Values(Transport::Pty, Transport::Tcp), TransportName);
INSTANTIATE_TEST_SUITE_P(Editions, SharedVmsmTool,
                         testing::Combine(testing::Values(Edition::Main, Edition::Classic),
                                          testing::Values(Transport::Pty, Transport::Tcp)),
                         SharedName);
INSTANTIATE_TEST_SUITE_P(Editions, ClassicSilentPrinter,
                         testing::Combine(testing::Values(Edition::Classic),
                                          testing::Values(Transport::Pty, Transport::Tcp)),
                         SharedName);

}  // namespace
