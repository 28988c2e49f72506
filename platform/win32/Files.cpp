/*
 * Answers questions about files and folders through wide-character Win32 calls, converting each
 * path with win::Wide. The program's folder is derived from ProgramPath once and kept; every other
 * function opens and closes whatever handle it needs within the one call and reports failure as
 * false.
 */
#include "platform/Files.h"

#include <windows.h>

#include "Text.h"
#include "platform/ChildProcess.h"

namespace platform {
namespace {

// The FILETIME origin (1601) to the Unix epoch, in 100 ns units: a creation time of this value
// plus 10,000,000 gives 1 epoch second.
constexpr std::uint64_t kEpochIn100ns = 116444736000000000ULL;

}  // namespace

const std::string& ProgramFolder() {
  // Computed on the first call only. For example, C:\App\run.exe gives C:\App, and a path with no
  // separator gives ".".
  static const std::string folder = [] {
    const std::string path = ProgramPath();
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return std::string(".");
    return path.substr(0, slash);
  }();
  return folder;
}

bool CanOpenForReading(const std::string& path) {
  // Sharing read, write and delete lets a file that another process holds open still count as
  // readable.
  HANDLE h =
      ::CreateFileW(win::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

bool MakeFolder(const std::string& path) {
  const std::wstring wide = win::Wide(path);
  // An existing folder makes CreateDirectoryW fail, so this check turns "already there" into
  // success; a file of that name stays false.
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool AppendToFile(const std::string& path, const void* data, std::size_t n) {
  // FILE_APPEND_DATA alone: every write goes to the end, also when another
  // process appends to the same file.
  HANDLE h = ::CreateFileW(win::Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const char* p = static_cast<const char*>(data);
  std::size_t left = n;
  while (left > 0) {
    DWORD written = 0;
    // Chunks are capped at 2^30 bytes so each count fits a DWORD. A zero-byte write stops the
    // loop, and the result is true only if every byte went out.
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    if (!::WriteFile(h, p, chunk, &written, nullptr) || written == 0) break;
    p += written;
    left -= written;
  }
  ::CloseHandle(h);
  return left == 0;
}

bool GetFileFacts(const std::string& path, FileFacts& facts) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(win::Wide(path).c_str(), GetFileExInfoStandard, &data)) return false;
  facts.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const std::uint64_t created =
      (static_cast<std::uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
  facts.createdEpochSeconds = static_cast<std::int64_t>((created - kEpochIn100ns) / 10000000ULL);
  return true;
}

bool FileExists(const std::string& path) {
  return ::GetFileAttributesW(win::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
