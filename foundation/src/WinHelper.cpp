/*
 * Answers questions about the host system: the version as recorded in the settings store under
 * CurrentVersion, a generation code corrected by that version, the program folder, whether a file
 * can be opened, administrator rights, and running a program with an argument string split into
 * words.
 */
#include "foundation/WinHelper.h"

#include <string>
#include <vector>

#include "WinHelperTesting.h"
#include "foundation/RegHelper.h"
#include "foundation/TRVTokenizer.h"
#include "foundation/TraceLog.h"
#include "platform/Files.h"
#include "platform/Users.h"

namespace {
constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
}

int CWinHelper::CheckOS() {
  // No Windows version service here: the "not recognised" code.
  TRV_INFO(kTraceGeneral, "CWinHelper::CheckOS", "OS is not NT");
  return kOsNotRecognised;
}

int CWinHelper::GetMajorVer(int& major, int& minor) {
  int number = 0;
  XStringA current, product;
  bool haveNumber = CRegHelper::GetNumber(kVersionKey, "CurrentMajorVersionNumber", number);
  CRegHelper::GetString(kVersionKey, "CurrentVersion", current);
  CRegHelper::GetString(kVersionKey, "ProductName", product);
  TRV_INFO(kTraceGeneral, "CWinHelper::GetMajorVer", "CurrentMajorVersionNumber:%d, CurrentVersion:%@, ProductName:%@",
           number, current, product);
  // Without the numeric value the dotted text is parsed: "6.3" gives major 6 and minor 3, and a
  // missing part gives 0.
  if (!haveNumber) {
    CTRVTokenizer tok(current, ".");
    XStringA piece;
    major = tok.NextToken(piece) ? piece.ToInt() : 0;
    minor = tok.NextToken(piece) ? piece.ToInt() : 0;
    int fromText = major;
    // A 6.3 text on a product named Windows 10 is reported as 10.0, but the return value stays the
    // major read from the text, here 6.
    if (major == 6 && minor == 3 && product.Find("Windows 10") >= 0) {
      major = 10;
      minor = 0;
    }
    return fromText;
  }
  major = number;
  minor = 0;
  CRegHelper::GetNumber(kVersionKey, "CurrentMinorVersionNumber", minor);
  TRV_INFO(kTraceGeneral, "CWinHelper::GetMajorVer", "Get Major and Minor version:%d.%d", major, minor);
  return major;
}

int detail::CorrectOsGeneration(int code, int major, int minor) {
  // Code 2015 adds one to each mapped result: 6.2 gives 2014 or 2015, 6.3 gives 2016 or 2017, 6.4
  // and 10 give 2018 or 2019; other versions keep code.
  int w = code == 2015 ? 1 : 0;
  if (major == 6 && minor == 2) return 2014 + w;
  if (major == 6 && minor == 3) return 2016 + w;
  if (major == 6 && minor == 4) return 2018 + w;
  if (major == 10) return 2018 + w;
  return code;
}

int CWinHelper::GetOsGeneration() {
  int code = CheckOS();
  // Codes below 2015, and a version that reads as 0 or less, come back uncorrected.
  if (code < 2015) return code;
  int major = 0, minor = 0;
  if (GetMajorVer(major, minor) <= 0) return code;
  return detail::CorrectOsGeneration(code, major, minor);
}

XStringA CWinHelper::GetModuleDirectory() {
  return XStringA(platform::ProgramFolder());
}

bool CWinHelper::FileExists(const XStringA& name, bool relative) {
  XStringA path = name;
  if (relative) path.Format("%@%c%@", GetModuleDirectory(), platform::kPathSeparator, name);
  return platform::CanOpenForReading(path.Str());
}

bool CWinHelper::IsAdministrator() {
  return platform::IsAdministrator();
}

int CWinHelper::RunElevated(const XStringA& folder, const XStringA& program, const XStringA& arguments) {
  // Arguments split at blanks, double quotes grouping; no shell is involved.
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false, any = false;
  // a "b c" "" gives a, b c and an empty argument: any records that a quote was seen, so an empty
  // quoted pair still counts; an unclosed quote runs to the end.
  for (char c : arguments.View()) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) args.push_back(cur);
  return platform::RunProgramAndWait(folder.Str(), program.Str(), args);
}
