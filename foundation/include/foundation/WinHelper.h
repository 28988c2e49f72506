#pragma once
#include "foundation/XString.h"

// Operating-system facts the rest of the program asks for: the system
// generation code, the program's folder, file existence, administrator
// rights and running another program.
class CWinHelper {
 public:
  static constexpr int kOsNotRecognised = 2013;

  // Generation code of the running system. A build on a system other than
  // Windows has no Windows version and answers kOsNotRecognised.
  static int CheckOS();
  // True version from the settings store's "SOFTWARE\Microsoft\Windows
  // NT\CurrentVersion" key; positive when found.
  static int GetMajorVer(int& major, int& minor);
  static int GetOsGeneration();

  static XStringA GetModuleDirectory();
  static bool FileExists(const XStringA& name, bool relative);
  static bool IsAdministrator();
  // Runs program with arguments (split at blanks; double quotes group) in
  // folder and waits; 0 on success, otherwise the system error code.
  static int RunElevated(const XStringA& folder, const XStringA& program, const XStringA& arguments);
};
