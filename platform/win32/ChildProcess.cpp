/*
 * Starts a program with its standard output, and optionally its standard error, sent into a pipe,
 * collects everything it writes and waits for its exit code; also finds this program's own path.
 * RunProgramCaptured gives the child inheritable copies of this process's input and error handles
 * plus the pipe's write end. It names exactly those in the attribute list, then reads the pipe
 * until every writer has closed.
 */
#include "platform/ChildProcess.h"

#include <windows.h>

#include <vector>

#include "CommandLine_p.h"
#include "Text.h"

namespace platform {
namespace {

// An inheritable copy of a handle of this process (null when there is none).
HANDLE InheritableCopy(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

void CloseAll(std::vector<HANDLE>& handles) {
  for (HANDLE h : handles)
    if (h != nullptr) ::CloseHandle(h);
  handles.clear();
}

}  // namespace

ChildResult RunProgramCaptured(const std::string& program, const std::vector<std::string>& args, bool withErrors) {
  ChildResult result;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Only the write end is meant for the child; the read end is made non-inheritable at once, so
  // the child cannot keep the pipe open on its own side.
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  // The child inherits exactly its three standard handles, never another
  // thread's pipe that happens to be inheritable at the same moment.
  std::vector<HANDLE> copies = {InheritableCopy(::GetStdHandle(STD_INPUT_HANDLE))};
  if (!withErrors) copies.push_back(InheritableCopy(::GetStdHandle(STD_ERROR_HANDLE)));
  std::vector<HANDLE> inherited = {writeEnd};
  for (HANDLE h : copies)
    if (h != nullptr) inherited.push_back(h);

  // The first InitializeProcThreadAttributeList call only reports the storage needed for one
  // attribute.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size, 0);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  bool ready = ::InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
               ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                           inherited.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = copies[0];
  start.StartupInfo.hStdOutput = writeEnd;
  // copies has a second element only when withErrors is false, which is the only case that reads
  // it.
  start.StartupInfo.hStdError = withErrors ? writeEnd : copies[1];
  start.lpAttributeList = attributes;

  std::vector<std::wstring> wideArgs;
  for (const std::string& a : args) wideArgs.push_back(win::Wide(a));
  std::wstring line = detail::BuildCommandLine(win::Wide(program), wideArgs);
  PROCESS_INFORMATION child{};
  ready = ready && ::CreateProcessW(win::Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                    EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &start.StartupInfo, &child);
  // After CreateProcess the attribute list, this process's write end and the handle copies are no
  // longer needed. With the write end closed here, ReadFile fails once the child's side is closed,
  // which ends the read loop.
  if (!storage.empty()) ::DeleteProcThreadAttributeList(attributes);
  ::CloseHandle(writeEnd);
  CloseAll(copies);
  if (!ready) {
    ::CloseHandle(readEnd);
    return result;
  }
  ::CloseHandle(child.hThread);
  result.started = true;
  // The pipe is drained before the wait, so a child that fills the pipe is not left blocked;
  // exitCode keeps its default when the code cannot be read.
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) result.output.append(buffer, n);
  ::CloseHandle(readEnd);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  if (::GetExitCodeProcess(child.hProcess, &code)) result.exitCode = static_cast<int>(code);
  ::CloseHandle(child.hProcess);
  return result;
}

std::string ProgramPath() {
  std::vector<wchar_t> path(MAX_PATH, L'\0');
  for (;;) {
    // GetModuleFileNameW returns the full buffer size when it truncates, so the buffer doubles
    // from MAX_PATH until the path fits.
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) return win::Narrow(std::wstring(path.data(), n));
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
