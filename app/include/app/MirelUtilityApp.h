#pragma once
#include <functional>
#include <string>

class CMirelUtilityDlg;

// The application object. InitInstance chooses the language pack by the
// system default language, tells the user once when the settings store
// cannot be written, runs the main window modally and returns false: the
// process then ends without a message loop of its own.
class CMirelUtilityApp {
 public:
  virtual ~CMirelUtilityApp() = default;

  bool InitInstance();

  // Folder the language packs are loaded from (the program's folder unless
  // a test sets another).
  std::string m_packFolder;
  bool m_packLoaded = false;
  // 1 when the start-up message about the settings store was shown.
  int m_settingsWarningShown = 0;

  // The older build sets this before InitInstance: the tool launchers it
  // registers in place of the main program's. Empty: the main program's.
  std::function<void()> m_registerTools;

 protected:
  // Runs the main window; tests replace it to look at the window and end it.
  virtual int RunMainWindow(CMirelUtilityDlg& dialog);
};
