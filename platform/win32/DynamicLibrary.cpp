#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "Text.h"

namespace platform {
namespace {

// C:\..., C:/... or \\server\share\...: a path that names one file wherever
// the program runs. A bare or relative name would make the loader search.
bool IsAbsolute(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

}  // namespace

const char* LibrarySuffix() {
  return ".dll";
}

void* LoadLibraryAt(const std::string& absolutePath, std::string* error) {
  if (!IsAbsolute(absolutePath)) {
    if (error != nullptr) *error = "not an absolute path: " + absolutePath;
    return nullptr;
  }
  // The library's own folder and the system folder resolve what it needs;
  // neither the current folder nor PATH is ever searched.
  HMODULE module = ::LoadLibraryExW(win::Wide(absolutePath).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && error != nullptr) *error = win::ErrorText(::GetLastError());
  return reinterpret_cast<void*>(module);
}

void* LoadSystemLibrary(const std::string& fileName, std::string* error) {
  if (fileName.empty() || fileName.find_first_of("\\/:") != std::string::npos) {
    if (error != nullptr) *error = "not a bare library name: " + fileName;
    return nullptr;
  }
  // System32 only: a DLL of the same name beside the program or in the
  // current folder is never taken for the system's.
  HMODULE module = ::LoadLibraryExW(win::Wide(fileName).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && error != nullptr) *error = win::ErrorText(::GetLastError());
  return reinterpret_cast<void*>(module);
}

void* LibrarySymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace platform
