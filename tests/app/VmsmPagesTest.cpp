// The settings manager window and its pages without a printer: the pages
// are seeded from a record as the tool seeds them after a read, and the
// tests look at the lists and the per-model rules and use the controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "AppTestEnv.h"
#include "app/settings/DlgVMSM.h"
#include "app/settings/DlgVMSMTab1.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/DlgVMSMTab3.h"
#include "app/settings/DlgVMSMTab4.h"
#include "link/AppFlags.h"
#include "link/CommonUtil.h"
#include "resources/ResourceSource.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

class VmsmPages : public testing::Test {
 protected:
  void SetUp() override {
    CResourceSource::UseProgram();
    showStatistics = 0;
    util.m_model = ModelElm;
    util.m_firmwareClass = FirmwareClassNew;
    record.m_util = &util;
    record.m_baud = 115200;
    record.m_dataBits = 8;
    record.m_flowControl = 1;
    record.m_density = 4;
  }
  void TearDown() override {
    window.reset();
    showStatistics = 0;
  }

  // Opens the manager window on copies of the record, as the tool does.
  void Open() {
    window.reset();
    for (CDialog* p : std::initializer_list<CDialog*>{&p1, &p2, &p3, &p4}) ASSERT_FALSE(p->IsCreated());
    p1.m_vmsm = record;
    p2.m_vmsm = record;
    p3.m_vmsm = record;
    p4.m_vmsm = record;
    window = std::make_unique<CDlgVMSM>();
    window->m_page1 = &p1;
    window->m_page2 = &p2;
    window->m_page3 = &p3;
    window->m_page4 = &p4;
    window->m_firmwareVersion = "V1.02 090216";
    ASSERT_TRUE(window->Create());
  }

  static QComboBox* List(CDialog& page, int id) { return page.Item<QComboBox>(id); }
  static bool Enabled(CDialog& page, int id) { return page.GetDlgItem(id)->isEnabled(); }
  static bool Visible(CDialog& page, int id) { return !page.GetDlgItem(id)->isHidden(); }

  AppTestEnv env;
  CScriptedPrompt prompt;
  CCommonUtil util;
  CCommonVmsm record;
  CDlgVMSMTab1 p1;
  CDlgVMSMTab2 p2;
  CDlgVMSMTab3 p3;
  CDlgVMSMTab4 p4;
  std::unique_ptr<CDlgVMSM> window;
};

TEST_F(VmsmPages, ListContents) {
  Open();
  EXPECT_EQ(Entries(List(p1, CDlgVMSMTab1::IdcDensity)),
            (QStringList{"print density 150%", "print density 140%", "print density 130%", "print density 120%",
                         "print density 110%", "print density 100%", "print density  90%", "print density  80%"}));
  const QStringList codePages = Entries(List(p1, CDlgVMSMTab1::IdcCodePage));
  ASSERT_EQ(codePages.size(), 37);
  EXPECT_EQ(codePages[0], "PC437 - USA, Standard Europe");
  EXPECT_EQ(codePages[29], "WPC1256 - Arabic");
  EXPECT_EQ(codePages.mid(30), (QStringList{"WPC1258 - Vietnamese", "KHMER", "Reserved", "Reserved", "Reserved",
                                            "Reserved", "WPC1250 - Latin 2"}));
  EXPECT_EQ(Entries(List(p2, CDlgVMSMTab2::IdcService)), (QStringList{"Receipt", "Label"}));
  EXPECT_EQ(Entries(List(p2, CDlgVMSMTab2::IdcBeepPaper)), (QStringList{"Off", "On"}));
  EXPECT_EQ(Entries(List(p2, CDlgVMSMTab2::IdcBeepLowBat)), (QStringList{"On", "Off"}));
  EXPECT_EQ(
      Entries(List(p2, CDlgVMSMTab2::IdcTrigger)),
      (QStringList{"Track 1/2/3 read mode command", "Track 1 read mode AUTO trigger", "Track 2 read mode AUTO trigger",
                   "Track 3 read mode AUTO trigger", "Track 1/2 read mode AUTO trigger",
                   "Track 2/3 read mode AUTO trigger", "Track 1/2/3 read mode AUTO trigger", "Not used MSR trigger"}));
  EXPECT_EQ(Entries(List(p3, CDlgVMSMTab3::IdcBaud)),
            (QStringList{"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
  EXPECT_EQ(Entries(List(p3, CDlgVMSMTab3::IdcParity)), (QStringList{"None", "Odd", "Even"}));
  EXPECT_EQ(Entries(List(p3, CDlgVMSMTab3::IdcSecurity)), (QStringList{"Disable", "Enable"}));
  EXPECT_EQ(Entries(List(p3, CDlgVMSMTab3::IdcConnectionMode)), (QStringList{"Mode 1", "Mode 2", "Mode 3"}));
  EXPECT_EQ(window->Item<QTabWidget>(CDlgVMSM::IdcTab)->count(), 3);
}

TEST_F(VmsmPages, PerModelRules) {
  const struct {
    ModelId model;
    int firmwareClass;
    int radioMode;
    bool doubleByte, reader, serial, ble;
    const char* speed;
    const char* units;
  } cases[] = {
      {ModelElm, FirmwareClassNew, 0, true, true, true, false, "100mm/s", "units (0~320)"},
      {ModelFir, FirmwareClassNew, 2, false, true, true, true, "100mm/s", "units (0~320)"},
      {ModelHazel, FirmwareClassNew, 1, true, false, true, false, "90mm/s", "units (0~320)"},
      {ModelIvy, FirmwareClassOld, 3, false, false, true, false, "90mm/s", "units (0~640)"},
      {ModelBirch, FirmwareClassNew, 2, true, true, false, true, "90mm/s", "units (0~640)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ModelInfoOf(c.model).searchText);
    util.m_model = c.model;
    util.m_firmwareClass = c.firmwareClass;
    record.m_radioMode = c.radioMode;
    record.m_tearOff = 300;
    record.m_msr = 3;
    Open();
    EXPECT_EQ(Enabled(p1, CDlgVMSMTab1::IdcDoubleByteOff), c.doubleByte);
    EXPECT_EQ(Enabled(p1, CDlgVMSMTab1::IdcDoubleByteOn), c.doubleByte);
    EXPECT_EQ(List(p1, CDlgVMSMTab1::IdcSpeed)->itemText(0), c.speed);
    EXPECT_EQ(Enabled(p2, CDlgVMSMTab2::IdcTrigger), c.reader);
    EXPECT_EQ(Enabled(p2, CDlgVMSMTab2::IdcAdvance), c.reader);
    EXPECT_EQ(List(p2, CDlgVMSMTab2::IdcTrigger)->currentIndex(), c.reader ? 3 : 7);
    EXPECT_EQ(p2.GetDlgItemText(CDlgVMSMTab2::IdcTearOffUnits), c.units);
    for (int id :
         {CDlgVMSMTab3::IdcBaud, CDlgVMSMTab3::IdcParity, CDlgVMSMTab3::IdcDataBits, CDlgVMSMTab3::IdcStopBits})
      EXPECT_EQ(Enabled(p3, id), c.serial) << id;
    EXPECT_EQ(Visible(p3, CDlgVMSMTab3::IdcBle), c.ble);

    // The tear-off position only with the newer firmware, and only for labels.
    const bool newer = c.firmwareClass == FirmwareClassNew;
    EXPECT_EQ(p2.GetDlgItemText(CDlgVMSMTab2::IdcTearOff), newer ? "300" : "0");
    EXPECT_FALSE(Enabled(p2, CDlgVMSMTab2::IdcTearOff));
    ChooseEntry(List(p2, CDlgVMSMTab2::IdcService), 1);
    EXPECT_EQ(Enabled(p2, CDlgVMSMTab2::IdcTearOff), newer);
  }
  EXPECT_TRUE(prompt.shown.empty());
}

// Each value read from the printer selects its entry, and Save gives back
// what the selected entry stands for.
TEST_F(VmsmPages, SelectionsAndWhatSaveCollects) {
  const struct {
    int density, densityAt;
    int codePage, codePageAt;
    int baud, baudAt, savedBaud;
    int flow, stopAt, savedFlow;
    int parity, parityAt, savedParity;
    int dataBits, dataBitsAt, savedDataBits;
    int beep, paperAt, lowBatAt;
  } cases[] = {
      {3, 0, 0, 0, 2400, 0, 2400, 1, 0, 1, 0, 0, 0, 7, 0, 7, 0, 0, 0},
      {5, 1, 33, 33, 14400, 3, 19200, 0, 1, 2, 1, 1, 1, 8, 1, 8, 1, 1, 1},
      {0, 2, 36, 36, 115200, 6, 115200, 2, 1, 2, 2, 2, 2, 0, 1, 8, 0, 0, 0},
      {1, 3, 40, -1, 57600, 5, 57600, 1, 0, 1, 5, 2, 2, 8, 1, 8, 1, 1, 1},
      {2, 4, 1, 1, 9600, 2, 9600, 1, 0, 1, 0, 0, 0, 8, 1, 8, 0, 0, 0},
      {4, 5, 2, 2, 4800, 1, 4800, 1, 0, 1, 0, 0, 0, 8, 1, 8, 0, 0, 0},
      {6, 6, 3, 3, 38400, 4, 38400, 1, 0, 1, 0, 0, 0, 8, 1, 8, 0, 0, 0},
      {7, 7, 4, 4, 19200, 3, 19200, 1, 0, 1, 0, 0, 0, 8, 1, 8, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.density);
    record.m_density = c.density;
    record.m_codePage = c.codePage;
    record.m_baud = c.baud;
    record.m_flowControl = c.flow;
    record.m_parity = c.parity;
    record.m_dataBits = c.dataBits;
    record.m_beepPaper = c.beep;
    record.m_beepLowBat = c.beep;
    Open();
    EXPECT_EQ(List(p1, CDlgVMSMTab1::IdcDensity)->currentIndex(), c.densityAt);
    EXPECT_EQ(List(p1, CDlgVMSMTab1::IdcCodePage)->currentIndex(), c.codePageAt);
    EXPECT_EQ(List(p3, CDlgVMSMTab3::IdcBaud)->currentIndex(), c.baudAt);
    EXPECT_EQ(List(p3, CDlgVMSMTab3::IdcStopBits)->currentIndex(), c.stopAt);
    EXPECT_EQ(List(p3, CDlgVMSMTab3::IdcParity)->currentIndex(), c.parityAt);
    EXPECT_EQ(List(p3, CDlgVMSMTab3::IdcDataBits)->currentIndex(), c.dataBitsAt);
    EXPECT_EQ(List(p2, CDlgVMSMTab2::IdcBeepPaper)->currentText(), c.beep ? "On" : "Off");
    EXPECT_EQ(List(p2, CDlgVMSMTab2::IdcBeepLowBat)->currentText(), c.beep ? "Off" : "On");
    window->Item<QPushButton>(IdOk)->click();
    EXPECT_EQ(window->DialogResult(), IdOk);
    EXPECT_EQ(window->m_defaultPressed, 0);
    EXPECT_EQ(p1.m_density, c.density);
    // A code page without an entry stays as the printer has it.
    EXPECT_EQ(p1.m_codePage, c.codePage);
    EXPECT_EQ(p3.m_baud, c.savedBaud);
    EXPECT_EQ(p3.m_flowControl, c.savedFlow);
    EXPECT_EQ(p3.m_parity, c.savedParity);
    EXPECT_EQ(p3.m_dataBits, c.savedDataBits);
    EXPECT_EQ(p2.m_beepPaper, c.beep);
    EXPECT_EQ(p2.m_beepLowBat, c.beep);
  }
}

// Save collects the list choices; Default drops them but keeps the edits,
// which each page took as they were typed. The pages outlive the window.
TEST_F(VmsmPages, SaveAndDefault) {
  record.m_density = 5;
  record.m_timeOff = 15;
  Open();
  ChooseEntry(List(p1, CDlgVMSMTab1::IdcDensity), 6);
  p2.Item<QLineEdit>(CDlgVMSMTab2::IdcTimeOff)->setText("30");
  window->Item<QPushButton>(CDlgVMSM::IdcDefault)->click();
  EXPECT_EQ(window->DialogResult(), IdOk);
  EXPECT_EQ(window->m_defaultPressed, 1);
  EXPECT_EQ(p1.m_density, 5);
  EXPECT_EQ(p2.m_timeOff, 30);
  // A second click while the window closes changes nothing.
  window->Item<QPushButton>(IdOk)->click();
  EXPECT_EQ(window->m_defaultPressed, 1);
  EXPECT_EQ(p1.m_density, 5);

  window.reset();
  EXPECT_FALSE(p1.IsCreated());
  EXPECT_EQ(p1.m_density, 5);
  Open();
  EXPECT_EQ(window->windowTitle(), "Virtual Memory Switch Manager  (fw:V1.02 090216)");
  // A fixed-size dialog: no maximise or minimise button.
  EXPECT_FALSE(window->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  ChooseEntry(List(p1, CDlgVMSMTab1::IdcDensity), 6);
  window->Item<QPushButton>(IdOk)->click();
  EXPECT_EQ(p1.m_density, 6);
  EXPECT_EQ(p2.m_timeOff, 15);  // seeded anew from the record
}

// Typing is never interrupted; Save checks every edited field with the
// same messages, keeps the window open and leaves the refused field as it
// was, with the focus on its edit.
TEST_F(VmsmPages, RangeChecksOfPage2) {
  util.m_model = ModelElm;
  record.m_timeOff = 15;
  record.m_timeSave = 10;
  record.m_tearOff = 300;
  record.m_service = 1;
  const struct {
    int id;
    const char* text;
    const char* message;  // nullptr: taken
  } cases[] = {
      {CDlgVMSMTab2::IdcTimeOff, "abc", "Enter an integer."},
      {CDlgVMSMTab2::IdcTimeOff, "91", "Enter an integer between 0 and 90."},
      {CDlgVMSMTab2::IdcTimeOff, "", "Enter an integer."},
      {CDlgVMSMTab2::IdcTimeOff, "90", nullptr},
      {CDlgVMSMTab2::IdcTimeSave, "256", "Enter an integer between 0 and 255."},
      {CDlgVMSMTab2::IdcTimeSave, "255", nullptr},
      {CDlgVMSMTab2::IdcTearOff, "321", "Enter an integer between 0 and 320."},
      {CDlgVMSMTab2::IdcTearOff, "320", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Open();
    prompt.shown.clear();
    auto* edit = p2.Item<QLineEdit>(c.id);
    // Keystroke by keystroke: the emptied field and every prefix pass quietly.
    edit->clear();
    for (const QChar ch : QString(c.text)) edit->insert(ch);
    EXPECT_TRUE(prompt.shown.empty());
    window->Item<QPushButton>(IdOk)->click();
    if (c.message == nullptr) {
      EXPECT_TRUE(prompt.shown.empty());
      EXPECT_TRUE(window->IsEnded());
      EXPECT_EQ((c.id == CDlgVMSMTab2::IdcTimeOff    ? p2.m_timeOff
                 : c.id == CDlgVMSMTab2::IdcTimeSave ? p2.m_timeSave
                                                     : p2.m_tearOff),
                QString(c.text).toInt());
    } else {
      ASSERT_EQ(prompt.shown.size(), 1u);
      EXPECT_EQ(prompt.shown[0].text, c.message);
      EXPECT_EQ(prompt.shown[0].caption, "Velmara");
      EXPECT_FALSE(window->IsEnded());
      EXPECT_EQ(window->Item<QTabWidget>(CDlgVMSM::IdcTab)->currentIndex(), 1);
      EXPECT_EQ(window->focusWidget(), edit);
      EXPECT_EQ(edit->text(), c.text);
    }
  }
}

// A value the printer holds beyond the page's range (the switch keeps 0 to
// 127 minutes) is shown, left alone by other changes and kept on Save.
TEST_F(VmsmPages, PrinterValueOutsideThePageRangeIsKeptUnlessEdited) {
  record.m_timeOff = 127;
  Open();
  EXPECT_EQ(p2.GetDlgItemText(CDlgVMSMTab2::IdcTimeOff), "127");
  ChooseEntry(List(p2, CDlgVMSMTab2::IdcBeepPaper), 1);
  ChooseEntry(List(p2, CDlgVMSMTab2::IdcService), 1);
  p2.Item<QLineEdit>(CDlgVMSMTab2::IdcTimeSave)->setText("30");
  window->Item<QPushButton>(IdOk)->click();
  EXPECT_TRUE(prompt.shown.empty());
  EXPECT_TRUE(window->IsEnded());
  EXPECT_EQ(p2.m_timeOff, 127);
  EXPECT_EQ(p2.m_timeSave, 30);
}

// Leaving an edited field by the keyboard gives its message at once and
// brings the focus back; leaving for Cancel asks nothing.
TEST_F(VmsmPages, RangeMessageWhenTheUserLeavesTheField) {
  Open();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->Item<QTabWidget>(CDlgVMSM::IdcTab)->setCurrentIndex(1);
  auto* edit = p2.Item<QLineEdit>(CDlgVMSMTab2::IdcTimeOff);
  edit->setFocus(Qt::TabFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, "91");
  EXPECT_TRUE(prompt.shown.empty());
  QTest::keyClick(edit, Qt::Key_Tab);
  QCoreApplication::processEvents();
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Enter an integer between 0 and 90.");
  EXPECT_EQ(window->focusWidget(), edit);

  prompt.shown.clear();
  window->GetDlgItem(IdCancel)->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  EXPECT_TRUE(prompt.shown.empty());
  window->Item<QPushButton>(IdCancel)->click();
  EXPECT_EQ(window->DialogResult(), IdCancel);
}

// Escape in a page field is the window's Cancel (the page stays whole);
// Enter in a page field presses Save.
TEST_F(VmsmPages, EscapeAndEnterInsideAPage) {
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Enter");
    Open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Item<QTabWidget>(CDlgVMSM::IdcTab)->setCurrentIndex(1);
    auto* edit = p2.Item<QLineEdit>(CDlgVMSMTab2::IdcTimeOff);
    edit->setFocus();
    QTest::keyClicks(edit, "0");
    QTest::keyClick(edit, key);
    EXPECT_TRUE(window->IsEnded());
    EXPECT_EQ(window->DialogResult(), key == Qt::Key_Escape ? IdCancel : IdOk);
    EXPECT_FALSE(p2.isHidden());  // the page was not closed on its own
    EXPECT_TRUE(prompt.shown.empty());
  }
}

// On opening the first list of page 1 has the focus; Tab runs through the
// page's controls, then Default, Save and Cancel; Ctrl+Tab and Ctrl+PgDn
// change pages without changing the focused list.
TEST_F(VmsmPages, KeyboardFocusAndPageKeys) {
  Open();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* density = List(p1, CDlgVMSMTab1::IdcDensity);
  EXPECT_EQ(window->focusWidget(), density);
  const int densityAt = density->currentIndex();

  QWidget* w = density;
  QList<QWidget*> visited;
  for (int i = 0; i < 20 && !visited.contains(window->GetDlgItem(IdCancel)); ++i) {
    w = w->nextInFocusChain();
    while (!(w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))) w = w->nextInFocusChain();
    visited << w;
  }
  ASSERT_GE(visited.size(), 3);
  EXPECT_EQ(visited.mid(visited.size() - 3), (QList<QWidget*>{window->GetDlgItem(CDlgVMSM::IdcDefault),
                                                              window->GetDlgItem(IdOk), window->GetDlgItem(IdCancel)}));
  for (QWidget* v : visited.mid(0, visited.size() - 3)) EXPECT_TRUE(p1.isAncestorOf(v));

  auto* tab = window->Item<QTabWidget>(CDlgVMSM::IdcTab);
  density->setFocus();
  QTest::keyClick(density, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(tab->currentIndex(), 1);
  EXPECT_EQ(density->currentIndex(), densityAt);
  EXPECT_TRUE(p2.isAncestorOf(window->focusWidget()));
  QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(tab->currentIndex(), 2);
  QTest::keyClick(window->focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
  QTest::keyClick(window->focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(tab->currentIndex(), 0);
  EXPECT_EQ(density->currentIndex(), densityAt);
  EXPECT_TRUE(prompt.shown.empty());
}

// Every list of the pages with its position, to see that page keys change
// no value.
QList<int> ListPositions(const QList<CDialog*>& pages) {
  QList<int> at;
  for (const CDialog* page : pages)
    for (const QComboBox* list : page->findChildren<QComboBox*>()) at << list->currentIndex();
  return at;
}

// A clicked tab takes the focus, with its focus mark, and Right and Left
// then move between the pages; so do they once Shift+Tab from the page, or
// Tab from Cancel, has reached the tabs. Ctrl+Tab on the tabs keeps the focus
// there. No list changes its value on the way.
TEST_F(VmsmPages, TabsTakeTheFocusAndArrowKeysChangePages) {
  showStatistics = 1;
  Open();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* tab = window->Item<QTabWidget>(CDlgVMSM::IdcTab);
  QTabBar* tabs = tab->tabBar();
  const QList<CDialog*> pages = window->Pages();
  ASSERT_EQ(pages.size(), 4);
  const QList<int> before = ListPositions(pages);
  const auto shown = [&](int index) {
    EXPECT_EQ(tab->currentIndex(), index);
    for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i]->isVisible(), i == index) << "page " << i + 1;
    EXPECT_EQ(window->focusWidget(), tabs);
  };

  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
  EXPECT_TRUE(tabs->hasFocus());
  // The focus mark: the tabs look otherwise once the focus is elsewhere.
  const QImage focused = tabs->grab().toImage();
  List(p1, CDlgVMSMTab1::IdcDensity)->setFocus();
  EXPECT_NE(tabs->grab().toImage(), focused);
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
  EXPECT_EQ(tabs->grab().toImage(), focused);
  QTest::keyClick(tabs, Qt::Key_Right);
  shown(1);
  QTest::keyClick(tabs, Qt::Key_Right);
  shown(2);
  QTest::keyClick(tabs, Qt::Key_Left);
  shown(1);
  QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
  shown(2);

  // From the first control of the page, Shift+Tab goes back to the tabs.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
  QTest::keyClick(tabs, Qt::Key_Tab);
  EXPECT_EQ(window->focusWidget(), List(p1, CDlgVMSMTab1::IdcDensity));
  QTest::keyClick(window->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(window->focusWidget(), tabs);
  QTest::keyClick(tabs, Qt::Key_Right);
  shown(1);

  // From Cancel, Tab wraps round to the tabs.
  window->GetDlgItem(IdCancel)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(window->focusWidget(), tabs);
  QTest::keyClick(tabs, Qt::Key_Left);
  shown(0);
  QTest::keyClick(tabs, Qt::Key_Left);  // the first page stays
  shown(0);

  EXPECT_EQ(ListPositions(pages), before);
  EXPECT_FALSE(window->IsEnded());
  EXPECT_TRUE(prompt.shown.empty());
}

// Default asks first: No sends nothing and keeps the window; Yes ends it.
TEST_F(VmsmPages, DefaultAsksFirst) {
  Open();
  prompt.answers = {IdNo, IdYes};
  window->Item<QPushButton>(CDlgVMSM::IdcDefault)->click();
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text,
            "Restore the printer to its factory settings?\r\nThe printer's current settings will be replaced.");
  EXPECT_EQ(prompt.shown[0].style, unsigned(MbYesNo | MbIconQuestion));
  EXPECT_FALSE(window->IsEnded());
  EXPECT_EQ(window->m_defaultPressed, 0);
  window->Item<QPushButton>(CDlgVMSM::IdcDefault)->click();
  EXPECT_TRUE(window->IsEnded());
  EXPECT_EQ(window->DialogResult(), IdOk);
  EXPECT_EQ(window->m_defaultPressed, 1);
}

// The Bluetooth values stay locked, and out of the write, until the box is
// checked; the PIN shows masked unless asked for.
TEST_F(VmsmPages, BluetoothToggleAndPin) {
  record.m_radioMode = 2;
  record.m_bleMode = 1;
  record.m_btPin = "5183";
  record.m_btName = "MX-Elm";
  Open();
  const int controls[] = {CDlgVMSMTab3::IdcSecurity, CDlgVMSMTab3::IdcConnectionMode, CDlgVMSMTab3::IdcPin,
                          CDlgVMSMTab3::IdcName, CDlgVMSMTab3::IdcBle};
  auto* pin = p3.Item<QLineEdit>(CDlgVMSMTab3::IdcPin);
  auto* ble = p3.Item<QCheckBox>(CDlgVMSMTab3::IdcBle);
  EXPECT_EQ(p3.m_btUnchanged, 1);
  for (int id : controls) EXPECT_FALSE(Enabled(p3, id)) << id;
  EXPECT_TRUE(ble->isChecked());
  EXPECT_EQ(pin->text(), "5183");
  EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
  EXPECT_EQ(pin->maxLength(), 16);
  EXPECT_EQ(p3.Item<QLineEdit>(CDlgVMSMTab3::IdcName)->maxLength(), 30);

  p3.Item<QCheckBox>(CDlgVMSMTab3::IdcShowPin)->click();
  EXPECT_EQ(pin->echoMode(), QLineEdit::Normal);
  p3.Item<QCheckBox>(CDlgVMSMTab3::IdcShowPin)->click();
  EXPECT_EQ(pin->echoMode(), QLineEdit::Password);

  p3.Item<QCheckBox>(CDlgVMSMTab3::IdcBluetoothSetting)->click();
  EXPECT_EQ(p3.m_btUnchanged, 0);
  for (int id : controls) EXPECT_TRUE(Enabled(p3, id)) << id;
  pin->setText("2468");
  EXPECT_EQ(p3.m_btPin, "2468");
  ble->click();
  EXPECT_EQ(p3.m_bleMode, 0);
  p3.Item<QCheckBox>(CDlgVMSMTab3::IdcBluetoothSetting)->click();
  EXPECT_EQ(p3.m_btUnchanged, 1);
  for (int id : controls) EXPECT_FALSE(Enabled(p3, id)) << id;
}

TEST_F(VmsmPages, SettingsTextAndStatistics) {
  showStatistics = 1;
  Open();
  // Nothing fills the settings text: the label keeps its template text.
  EXPECT_EQ(p1.GetDlgItemText(CDlgVMSMTab1::IdcSettingsText), "(KOREA C-5601)");
  EXPECT_TRUE(p1.m_labelText.IsEmpty());
  EXPECT_EQ(window->Item<QTabWidget>(CDlgVMSM::IdcTab)->tabText(3), "Statistics");
  EXPECT_TRUE(Visible(p4, CDlgVMSMTab4::IdcUnsupported));
  for (int id = CDlgVMSMTab4::IdcMotor; id <= CDlgVMSMTab4::IdcReader; ++id) EXPECT_EQ(p4.GetDlgItemText(id), "0");

  util.m_settingsText = "(LATIN)";
  record.m_statSupported = 1;
  record.m_statFeedButton = 4567;
  Open();
  EXPECT_EQ(p1.GetDlgItemText(CDlgVMSMTab1::IdcSettingsText), "(LATIN)");
  EXPECT_FALSE(Visible(p4, CDlgVMSMTab4::IdcUnsupported));
  EXPECT_EQ(p4.GetDlgItemText(CDlgVMSMTab4::IdcFeedButton), "4567");
}

}  // namespace
