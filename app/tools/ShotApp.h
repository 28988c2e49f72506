#pragma once
// What the screenshot programs share: the program's application object
// with the shots taken in place of the main window's run, each window saved
// as <folder>/<prefix>-<name>-<suffix>.png and its path printed, and the
// steps both take (the main window shown, the printer chosen on loopback, a
// tool run with a timer watching it, the pages of a settings window saved).
#include <QString>
#include <functional>

#include "app/MirelUtilityApp.h"

class CMirelUtilityDlg;
class QAbstractButton;
class QPixmap;
class QTabWidget;
class QWidget;

class CShotApp : public CMirelUtilityApp {
 public:
  CShotApp(QString folder, QString prefix, QString suffix);
  int failures = 0;

  // Starts the program as it starts (language pack chosen by the system
  // language), takes the shots and says how it went: 0 when every shot was
  // written, 1 otherwise.
  int Run();

 protected:
  QString ShotPath(const QString& name) const;
  // Saves a window as the screen shows it, with the frame and title bar a
  // window manager draws around it; anything else as it paints itself.
  // Counts a failure when the picture cannot be written.
  void Save(QWidget& w, const QString& name);
  // Waits until the window manager has framed the window (a little after it
  // is shown, longer on a busy machine; at most kFrameWaitMs), then lets the
  // windows paint what just changed.
  static void Settle(const QWidget& w);
  static constexpr int kFrameWaitMs = 5000;
  static constexpr int kSettleMs = 300;
  void SavePixmap(const QPixmap& shot, const QString& name);
  // Shows each page of tabs in turn and saves window as <prefix><n>, n from 1.
  void SavePages(QWidget& window, QTabWidget& tabs, const QString& prefix);

  // Builds and shows the main window; false when it cannot be built.
  static bool ShowMainWindow(CMirelUtilityDlg& main);
  // Chooses TCP/IP on the main window, the printer on loopback at port.
  static void ChooseLoopback(CMirelUtilityDlg& main, int port);
  // Clicks button, whose tool runs modally, with tick called every 5 ms
  // until the tool has returned: the shots of its windows are taken there.
  static void ClickWatching(QAbstractButton& button, const std::function<void()>& tick);

  QString m_folder;

 private:
  QString m_prefix, m_suffix;
};

// The arguments of a screenshot program, <folder> <suffix>; false, with the
// usage written to standard error, when they are not two.
bool ShotArguments(int argc, const char* program);
