/*
 * Checks whether the process runs with administrator rights in force, and starts a program with
 * elevation, then waits until it exits.
 */
#include "platform/Users.h"

#include <windows.h>
// ShellExecuteExW needs windows.h first.
#include <shellapi.h>

#include "CommandLine_p.h"
#include "Text.h"

namespace platform {

bool IsAdministrator() {
  // Membership of the Administrators group that is in force for this
  // process (an elevated token), as the system checks it.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators)) {
    // A SID that cannot be built counts as not an administrator.
    return false;
  }
  BOOL member = FALSE;
  // A failed check counts as not a member.
  if (!::CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  ::FreeSid(administrators);
  return member != FALSE;
}

int RunProgramAndWait(const std::string& folder, const std::string& program, const std::vector<std::string>& args) {
  std::string path = program;
  // Absolute means a drive letter form such as "C:\x.exe" or a path starting with two backslashes.
  // "tool.exe" with folder "D:\app" becomes "D:\app\tool.exe".
  const bool absolute = program.size() > 2 && (program[1] == ':' || (program[0] == '\\' && program[1] == '\\'));
  if (!folder.empty() && !program.empty() && !absolute) path = folder + "\\" + program;
  std::wstring parameters;
  for (const std::string& a : args) {
    if (!parameters.empty()) parameters += L' ';
    // Each argument is quoted on its own, and the arguments are joined by single spaces.
    parameters += detail::QuoteArgument(win::Wide(a));
  }
  const std::wstring file = win::Wide(path);
  const std::wstring directory = win::Wide(folder);
  // "runas": the program asks for the administrator's rights it needs.
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS returns the process handle to wait on, and FLAG_NO_UI keeps error dialogs from
  // showing.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : directory.c_str();
  info.nShow = SW_HIDE;
  // A failed start returns the Windows error number in place of 0.
  if (!::ShellExecuteExW(&info)) return static_cast<int>(::GetLastError());
  // Without a process handle nothing is waited for.
  if (info.hProcess != nullptr) {
    ::WaitForSingleObject(info.hProcess, INFINITE);
    ::CloseHandle(info.hProcess);
  }
  // The program's own exit code is not returned. Success here only means it was started and, given
  // a handle, has ended.
  return 0;
}

}  // namespace platform
