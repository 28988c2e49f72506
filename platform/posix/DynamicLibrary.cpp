#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

void* Open(const std::string& name, std::string* error) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "cannot load " + name;
  }
  return handle;
}

}  // namespace

const char* LibrarySuffix() {
  return ".so";
}

void* LoadLibraryAt(const std::string& absolutePath, std::string* error) {
  // A name without a leading '/' would make dlopen search the library path.
  if (absolutePath.empty() || absolutePath[0] != '/') {
    if (error != nullptr) *error = "not an absolute path: " + absolutePath;
    return nullptr;
  }
  return Open(absolutePath, error);
}

void* LoadSystemLibrary(const std::string& fileName, std::string* error) {
  // Only a name without '/' is looked up in the loader's folders (its cache
  // and the default ones); with one, dlopen would take it as a path.
  if (fileName.empty() || fileName.find('/') != std::string::npos) {
    if (error != nullptr) *error = "not a library file name: " + fileName;
    return nullptr;
  }
  return Open(fileName, error);
}

void* LibrarySymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

}  // namespace platform
