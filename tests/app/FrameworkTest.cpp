/*
 * Tests the dialog framework the program's windows are built on: template loading, two-way data
 * exchange with range checks, modal runs with timers, radio groups, sorted lists, file filter
 * conversion and window decorations. Each test first creates the shared QApplication and points
 * CResourceSource at the program's own templates, in that order, before it builds a dialog. Where
 * a test checks messages, it reads the ones a CScriptedPrompt records in its shown list instead of
 * waiting on real boxes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>
#include <string>

#include "AppTestEnv.h"
#include "app/MirelUtilityDlg.h"
#include "resources/DataExchange.h"
#include "resources/Dialog.h"
#include "resources/ResourceSource.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// The address window's template: edit 1039, OK and Cancel.
class NumberDialog : public CDialog {
 public:
  // Template 134 supplies edit 1039 and the buttons; value starts at 30, which Create puts into
  // the edit before the first test case runs.
  NumberDialog() : CDialog(134) {}
  int value = 30;
  QString text;
  int timerHits = 0;

 protected:
  // The same exchange fills the edit on Create and reads it back on UpdateData(true), where
  // DDV_MinMaxInt refuses anything outside 0..90.
  void DoDataExchange(CDataExchange& dx) override {
    DDX_Text(dx, 1039, value);
    DDV_MinMaxInt(dx, value, 0, 90);
  }
  // Only timer 7 is counted, so a stray timer id cannot make the modal test end early.
  void OnTimer(int id) override {
    if (id == 7) ++timerHits;
  }
};

// The templates use Qt's own widgets only: loading one brings in no Qt
// Designer widget plugin (the Qt Quick widget's alone costs some 5 MB at
// start-up) and leaves the library paths as they were.
TEST(DialogFramework, TemplatesLoadNoDesignerPlugin) {
  TestApplication();
  CResourceSource::UseProgram();
  const QStringList paths = QCoreApplication::libraryPaths();
  std::unique_ptr<QWidget> form(CResourceSource::LoadTemplate(100, nullptr));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(QCoreApplication::libraryPaths(), paths);
  // Every shared object loaded into the process appears as a line of this file, so a plugin that
  // was pulled in would show up here.
  std::ifstream maps("/proc/self/maps");
  int plugins = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/designer/") != std::string::npos || line.find("libQt6Quick") != std::string::npos) ++plugins;
  }
  EXPECT_EQ(plugins, 0);
}

TEST(DialogFramework, DataExchangeRefusesTextsAndValuesOutOfRange) {
  TestApplication();
  CResourceSource::UseProgram();
  CScriptedPrompt prompt;
  NumberDialog dlg;
  ASSERT_TRUE(dlg.Create());
  auto* edit = dlg.Item<QLineEdit>(1039);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "30");  // fields go into the controls at start

  struct Case {
    const char* typed;
    bool accepted;
    const char* message;
  } cases[] = {
      {"abc", false, "Enter an integer."},
      {"", false, "Enter an integer."},
      {"95", false, "Enter an integer between 0 and 90."},
      {"-1", false, "Enter an integer between 0 and 90."},
      {"45", true, nullptr},
  };
  for (const Case& c : cases) {
    // Clearing the record and resetting value to 30 each case makes the single-message check, and
    // the 45 in the accepted case, belong to this case alone.
    prompt.shown.clear();
    dlg.value = 30;
    edit->setText(c.typed);
    EXPECT_EQ(dlg.UpdateData(true), c.accepted) << c.typed;
    if (c.accepted) {
      EXPECT_TRUE(prompt.shown.empty());
      EXPECT_EQ(dlg.value, 45);
    } else {
      ASSERT_EQ(prompt.shown.size(), 1u) << c.typed;
      EXPECT_EQ(prompt.shown[0].text, c.message);
      EXPECT_EQ(prompt.shown[0].caption, "Velmara");
      // Refusals use the OK-only box with the exclamation icon and the program's caption.
      EXPECT_EQ(prompt.shown[0].style, unsigned(MbOk | MbIconExclamation));
    }
  }
}

TEST(DialogFramework, OkRunsTheExchangeAndStaysOpenOnRefusal) {
  TestApplication();
  CResourceSource::UseProgram();
  CScriptedPrompt prompt;
  NumberDialog dlg;
  ASSERT_TRUE(dlg.Create());
  // Item 1 is OK: with 95 the exchange refuses and the dialog stays open; with 12 it accepts, ends
  // with IdOk and stores 12.
  dlg.Item<QLineEdit>(1039)->setText("95");
  QTest::mouseClick(dlg.Item<QWidget>(1), Qt::LeftButton);
  EXPECT_FALSE(dlg.IsEnded());
  dlg.Item<QLineEdit>(1039)->setText("12");
  QTest::mouseClick(dlg.Item<QWidget>(1), Qt::LeftButton);
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_EQ(dlg.DialogResult(), IdOk);
  EXPECT_EQ(dlg.value, 12);
}

TEST(DialogFramework, ModalRunWithTimerAndMissingTemplate) {
  TestApplication();
  CResourceSource::UseProgram();
  NumberDialog dlg;
  // The timer repeats until killed; the dialog ends itself on the third hit.
  QTimer::singleShot(0, &dlg, [&dlg] { dlg.SetTimer(7, 5); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &dlg, [&dlg] {
    if (dlg.timerHits >= 3) {
      dlg.KillTimer(7);
      dlg.EndDialog(IdCancel);
    }
  });
  // The poll ends the dialog after three hits of timer 7 and kills the timer first, which
  // HasTimer(7) then confirms.
  poll.start(5);
  EXPECT_EQ(dlg.DoModal(), IdCancel);
  EXPECT_GE(dlg.timerHits, 3);
  EXPECT_FALSE(dlg.HasTimer(7));

  // No template has id 999, so DoModal gives -1 instead of a dialog result.
  CDialog missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
}

class EndsAtStart : public CDialog {
 public:
  EndsAtStart() : CDialog(136) {}

 protected:
  // Ending inside OnInitDialog makes DoModal return IdCancel without the window ever becoming
  // visible.
  bool OnInitDialog() override {
    EndDialog(IdCancel);
    return true;
  }
};

TEST(DialogFramework, EndingDuringStartReturnsWithoutShowing) {
  TestApplication();
  CResourceSource::UseProgram();
  EndsAtStart dlg;
  EXPECT_EQ(dlg.DoModal(), IdCancel);
  EXPECT_FALSE(dlg.isVisible());
}

class FontPage : public CDialog {
 public:
  FontPage() : CDialog(140) {}
  int font = 2;
  int doubleByte = 1;

 protected:
  void DoDataExchange(CDataExchange& dx) override {
    // Each value is the index of the checked button in the group that starts at the given id; font
    // 2 is expected to check 1005, and doubleByte 1 to check 1015.
    DDX_Radio(dx, 1003, font);
    DDX_Radio(dx, 1006, doubleByte);
  }
};

TEST(DialogFramework, RadioGroupsAreIndependent) {
  TestApplication();
  CResourceSource::UseProgram();
  FontPage page;
  ASSERT_TRUE(page.Create());
  EXPECT_TRUE(page.Item<QRadioButton>(1005)->isChecked());
  EXPECT_TRUE(page.Item<QRadioButton>(1015)->isChecked());
  page.Item<QRadioButton>(1003)->click();
  ASSERT_TRUE(page.UpdateData(true));
  EXPECT_EQ(page.font, 0);
  EXPECT_EQ(page.doubleByte, 1);
  // An index of -1 unchecks every button in the font group and leaves the other group's check
  // where it was.
  page.font = -1;  // no button of the group checked
  page.UpdateData(false);
  for (int id : {1003, 1004, 1005}) EXPECT_FALSE(page.Item<QRadioButton>(id)->isChecked());
  EXPECT_TRUE(page.Item<QRadioButton>(1015)->isChecked());
}

TEST(DialogFramework, SortedListsKeepTheirOrder) {
  TestApplication();
  CResourceSource::UseProgram();
  CDialog page(141);
  ASSERT_TRUE(page.Create());
  auto* sorted = page.Item<QComboBox>(1008);
  // On the sorted list AddString returns the index it sorted into: "Off" goes in at 0 ahead of
  // "On"; the plain list keeps the order of adding.
  EXPECT_EQ(CDialog::AddString(sorted, "On"), 0);
  EXPECT_EQ(CDialog::AddString(sorted, "Off"), 0);
  EXPECT_EQ(Entries(sorted), (QStringList{"Off", "On"}));
  auto* plain = page.Item<QComboBox>(1107);
  CDialog::AddString(plain, "On");
  CDialog::AddString(plain, "Off");
  EXPECT_EQ(Entries(plain), (QStringList{"On", "Off"}));
}

TEST(DialogFramework, FileFiltersBecomeQtFilters) {
  // Pipe-separated description and pattern pairs become Qt filters: each pair turns into
  // "description (patterns)", semicolons between patterns become spaces, pairs are joined with
  // ";;", and an empty filter stays empty.
  EXPECT_EQ(ConvertFileFilter("Image Files(*.bmp,*.jpg,*.jpeg,*.gif)|*.bmp;*.jpg;*.jpeg;*.gif||"),
            "Image Files(*.bmp,*.jpg,*.jpeg,*.gif) (*.bmp *.jpg *.jpeg *.gif)");
  EXPECT_EQ(ConvertFileFilter("All File(*.*)|*.*||"), "All File(*.*) (*.*)");
  EXPECT_EQ(ConvertFileFilter("A|*.a|B|*.b;*.c||"), "A (*.a);;B (*.b *.c)");
  EXPECT_EQ(ConvertFileFilter(""), "");
}

// A short message still leaves the window manager room for the caption.
TEST(DialogFramework, MessageBoxIsWideEnoughForItsCaption) {
  TestApplication();
  const QString caption = "Virtual Memory Switch Manager";
  int width = 0, captionWidth = 0;
  // The zero-delay shot runs inside the message box's own modal loop, so the box is the active
  // modal widget there and can be measured and closed.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    width = box->width();
    captionWidth = box->fontMetrics().horizontalAdvance(caption);
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(CInteractivePrompt().MessageBox(nullptr, "OK?", caption, MbOk), IdOk);
  // The box must be at least 160 pixels wider than the caption text.
  EXPECT_GE(width, captionWidth + 160);
}

// The program's dialogs and message boxes ask for a close button only, as
// on the system the program was written for; the main window can also be
// minimised; a page inside a window is no window of its own.
TEST(DialogFramework, DialogsAskForACloseButtonOnly) {
  TestApplication();
  CResourceSource::UseProgram();
  // A window passes when its type is Dialog, it carries the customise, title, system menu and
  // close hints, and it has neither minimise nor maximise.
  const auto closeOnly = [](Qt::WindowFlags flags) {
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  };
  for (int id : {100, 133, 134, 135, 136, 137}) {
    SCOPED_TRACE(id);
    CDialog dlg(id);
    ASSERT_TRUE(dlg.Create());
    closeOnly(dlg.windowFlags());
  }

  Qt::WindowFlags boxFlags;
  // The same zero-delay approach captures the message box's flags before clicking No.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    boxFlags = box->windowFlags();
    qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(CInteractivePrompt().MessageBox(nullptr, "Go on?", "Velmara", MbYesNo), IdNo);
  closeOnly(boxFlags);

  // The main window differs from the other dialogs: it keeps minimise and close but has no
  // maximise.
  CMirelUtilityDlg main;
  ASSERT_TRUE(main.Create());
  EXPECT_TRUE(main.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(main.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(main.windowFlags() & Qt::WindowCloseButtonHint);

  // Created with a parent, template 140 becomes a plain child widget instead of a window.
  QWidget window;
  CDialog page(140);
  ASSERT_TRUE(page.Create(&window));
  EXPECT_EQ(page.windowType(), Qt::Widget);
}

TEST(DialogFramework, EveryProgramTemplateLoads) {
  TestApplication();
  CResourceSource::UseProgram();
  // Each listed template must load with a non-empty title; string 168 is the caption the message
  // tests expect, an unknown string id gives an empty string, and icon 128 must load.
  for (int id : {100, 102, 130, 131, 133, 134, 135, 136, 137, 138, 140, 141, 142}) {
    CDialog dlg(id);
    EXPECT_TRUE(dlg.Create()) << id;
    EXPECT_FALSE(dlg.windowTitle().isEmpty()) << id;
  }
  EXPECT_EQ(CResourceSource::LoadString(168), "Velmara");
  EXPECT_TRUE(CResourceSource::LoadString(9999).isEmpty());
  EXPECT_FALSE(CResourceSource::LoadIcon(128).isNull());
}

}  // namespace
