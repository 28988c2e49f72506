/*
 * Checks the Japanese language pack end to end. The app is started under a Japanese LANG with and
 * without "Japanese.so" reachable, and the dialog's caption, labels, system menu, combo texts,
 * prompts and Qt's own translations are inspected. The pack's dialog templates and string table
 * are also compared with the program's, and a language with no pack is checked to fall back to
 * English. ScriptedApp replaces the main window's run: the dialog is created, handed to `look`,
 * then cancelled. The pack stays loaded in the process once loaded, so the missing-pack test must
 * run first, and tests switch resources back with UseProgram.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QUiLoader>

#include "../app/AppTestEnv.h"
#include "app/LanguagePack.h"
#include "app/MirelUtilityApp.h"
#include "app/MirelUtilityDlg.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "resources/ResourceSource.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Control id -> Qt class of every control of a template under root.
QMap<int, QString> ControlsOf(const QString& root, int id) {
  // Keys each control by the number after its "IDC_" name, so a widget named "IDC_1001" that is a
  // sorted QComboBox gives 1001 -> "QComboBox sorted". A missing or unloadable file gives an empty
  // map, which callers treat as failure.
  QMap<int, QString> out;
  QFile file(QString("%1/dialogs/%2.ui").arg(root).arg(id));
  if (!file.open(QIODevice::ReadOnly)) return out;
  QUiLoader loader;
  // The form owns its children, so deleting it on every return frees them all.
  std::unique_ptr<QWidget> form(loader.load(&file));
  if (!form) return out;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!w->objectName().startsWith("IDC_")) continue;
    out.insert(w->objectName().mid(4).toInt(),
               QString(w->metaObject()->className()) + (w->property("sorted").toBool() ? " sorted" : ""));
  }
  return out;
}

QJsonObject StringTable(const QString& root) {
  QFile file(root + "/strings/strings.json");
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Unreadable or invalid JSON both come back as an empty object.
  return QJsonDocument::fromJson(file.readAll()).object();
}

class ScriptedApp : public CMirelUtilityApp {
 public:
  std::function<void(CMirelUtilityDlg&)> look;

 protected:
  // If Create fails, `look` never runs; otherwise it sees a live dialog before the cancel ends it.
  int RunMainWindow(CMirelUtilityDlg& dialog) override {
    if (!dialog.Create()) return -1;
    if (look) look(dialog);
    dialog.EndDialog(IdCancel);
    return IdCancel;
  }
};

// Runs first: the pack is not loaded yet in this process.
TEST(LanguagePack, MissingPackLeavesTheProgramInEnglishSilently) {
  AppTestEnv env;
  CScriptedPrompt prompt;
  ScriptedApp app;
  app.m_packFolder = env.Root();  // a folder without Japanese.so
  QString caption;
  app.look = [&caption](CMirelUtilityDlg& d) { caption = d.windowTitle(); };
  {
    ScopedEnv japanese("LANG", "ja_JP.UTF-8");
    app.InitInstance();
  }
  EXPECT_FALSE(app.m_packLoaded);
  EXPECT_FALSE(CResourceSource::UsingPack());
  EXPECT_EQ(caption, "Velmara for POS V2.0.0");
  // The failed load shows no message box.
  EXPECT_TRUE(prompt.shown.empty());
  // Qt's own buttons stay English too.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  // Only the full path is ever tried: a bare name is refused outright.
  EXPECT_EQ(platform::LoadLibraryAt("Japanese.so"), nullptr);
}

TEST(LanguagePack, JapaneseSystemShowsThePacksTexts) {
  AppTestEnv env;
  Pty pty;
  env.AddComLink(1, pty);
  CScriptedPrompt prompt;
  // The pack must sit beside the program for this test to mean anything.
  ASSERT_TRUE(QFile::exists(QString::fromStdString(platform::ProgramFolder()) + "/Japanese.so"));

  ScriptedApp app;
  QString caption, templateCaption, portLabel, interfaceLabel, description, about, none;
  bool stayedOpen = false;
  app.look = [&](CMirelUtilityDlg& d) {
    caption = d.windowTitle();
    portLabel = d.GetDlgItemText(IdcPortLabel);
    description = d.GetDlgItemText(IdcDescription);
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->objectName() == "deco_3") interfaceLabel = l->text();
    // value(1) is null when the menu has fewer than two actions, which avoids indexing past the
    // end.
    about = d.SystemMenu()->actions().value(1) ? d.SystemMenu()->actions()[1]->text() : QString();
    none = d.Item<QComboBox>(IdcParity)->itemText(0);
    // USB without a printer: the pack's message and caption.
    ChooseEntry(d.Item<QComboBox>(IdcInterface), 2);
    // A refused printer address: the pack's message, and the window stays.
    ChooseEntry(d.Item<QComboBox>(IdcInterface), 3);
    d.SetDlgItemText(IdcIpAddress, "256.1.1.1");
    d.Item<QPushButton>(IdOk)->click();
    // The click with a refused address must leave the dialog open.
    stayedOpen = !d.IsEnded();
  };
  {
    ScopedEnv japanese("LANG", "ja_JP.UTF-8");
    app.InitInstance();
  }

  ASSERT_TRUE(app.m_packLoaded);
  ASSERT_TRUE(CResourceSource::UsingPack());
  // Ties the shown caption to string 103 of the pack's table.
  EXPECT_EQ(caption, CResourceSource::LoadString(103));
  EXPECT_EQ(caption, QString::fromUtf8("Velmara for POS V2.0.0 (日本語)"));
  EXPECT_EQ(portLabel, QString::fromUtf8("ポート :"));
  EXPECT_EQ(interfaceLabel, QString::fromUtf8("インターフェース :"));
  EXPECT_TRUE(description.contains(QString::fromUtf8("メニューを選択")));
  EXPECT_EQ(about, QString::fromUtf8("Velmara について(&A)"));
  EXPECT_EQ(none, QString::fromUtf8("なし"));
  // One prompt per interface choice made in `look`; both use string 168 as their caption.
  ASSERT_EQ(prompt.shown.size(), 2u);
  EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8("USB プリンターが接続されていません!"));
  EXPECT_EQ(prompt.shown[0].caption, CResourceSource::LoadString(168));
  EXPECT_TRUE(prompt.shown[1].text.startsWith(QString::fromUtf8("プリンターの IP アドレスを")));
  EXPECT_EQ(prompt.shown[1].caption, CResourceSource::LoadString(168));
  EXPECT_TRUE(stayedOpen);
  // Qt's own windows and standard buttons speak the pack's language.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("キャンセル"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("アドレス:"));
  // Switches back so later tests start from the program's texts.
  CResourceSource::UseProgram();
}

TEST(LanguagePack, CarriesEveryTemplateWithTheProgramsControlsAndEveryString) {
  TestApplication();
  const std::string folder = platform::ProgramFolder();
  // A second load of an already loaded pack still succeeds.
  ASSERT_TRUE(LoadLanguagePack(0x0411, folder));  // already loaded: registers nothing twice
  CResourceSource::UseProgram();

  QStringList templates;
  for (QDirIterator it(QString(CResourceSource::kProgramRoot) + "/dialogs"); it.hasNext();) {
    it.next();
    templates << it.fileName();
  }
  ASSERT_EQ(templates.size(), 13);
  for (const QString& name : templates) {
    // "NNN.ui" gives the id NNN, the part before the first dot.
    const int id = name.section('.', 0, 0).toInt();
    const QMap<int, QString> program = ControlsOf(CResourceSource::kProgramRoot, id);
    ASSERT_FALSE(program.isEmpty()) << id;
    // The pack may not drop, add or change the class of any control.
    EXPECT_EQ(ControlsOf(CResourceSource::kPackRoot, id), program) << "template " << id;
  }

  const QJsonObject program = StringTable(CResourceSource::kProgramRoot);
  const QJsonObject pack = StringTable(CResourceSource::kPackRoot);
  // The lower bound keeps an empty or unreadable table from passing the loop by default.
  ASSERT_GE(program.size(), 150);
  for (auto it = program.begin(); it != program.end(); ++it) {
    ASSERT_TRUE(pack.contains(it.key())) << it.key().toStdString();
    // A pack string may be empty only where the program's is.
    EXPECT_EQ(pack.value(it.key()).toString().isEmpty(), it.value().toString().isEmpty()) << it.key().toStdString();
    // Line breaks stay where the program's texts have them.
    EXPECT_EQ(pack.value(it.key()).toString().count("\r\n"), it.value().toString().count("\r\n"))
        << it.key().toStdString();
  }
  QFile version(QString(CResourceSource::kPackRoot) + "/version.json");
  ASSERT_TRUE(version.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(version.readAll()).object().value("FileDescription").toString(), "Japanese DLL");
}

TEST(LanguagePack, GermanSystemWithoutGermanPackUsesEnglish) {
  TestApplication();
  CResourceSource::UseProgram();
  // No German pack is in the folder, so the load fails and string 103 stays English.
  EXPECT_FALSE(LoadLanguagePack(0x0407, platform::ProgramFolder()));
  EXPECT_FALSE(CResourceSource::UsingPack());
  EXPECT_EQ(CResourceSource::LoadString(103), "Velmara for POS V2.0.0");
}

}  // namespace
