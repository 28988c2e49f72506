#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

const char* LibrarySuffix() {
  return ".so";
}

void* LoadLibraryAt(const std::string& absolutePath, std::string* error) {
  // A name without a leading '/' would make dlopen search the library path.
  if (absolutePath.empty() || absolutePath[0] != '/') {
    if (error != nullptr) *error = "not an absolute path: " + absolutePath;
    return nullptr;
  }
  void* handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "cannot load " + absolutePath;
  }
  return handle;
}

}  // namespace platform
