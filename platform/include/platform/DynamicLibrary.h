#pragma once
#include <string>

namespace platform {

// File name suffix of a shared library on this platform (".so").
const char* LibrarySuffix();

// Loads the shared library at an absolute path and runs its start-up code
// (static initialisers). The library search path is never consulted: a
// relative or bare name is refused, so a file of the same name in another
// folder can never be loaded in its place. Returns an opaque handle, or
// nullptr when the path is not absolute, the file is missing or cannot be
// loaded; error (when given) then receives the loader's reason. The library
// stays loaded until the process ends. Blocks only for the loader's file
// reads.
void* LoadLibraryAt(const std::string& absolutePath, std::string* error = nullptr);

// Loads a library of the system by its file name alone ("libcups.so.2" here,
// a DLL name on a system that has them), from the folders the system takes
// its own libraries from, as it finds the program's own dependencies; a
// library already loaded is not loaded again. A name with a folder in it is
// refused. Returns an opaque handle, or nullptr when the library is not
// there or cannot be loaded; error (when given) then receives the loader's
// reason. The library stays loaded until the process ends. Blocks only for
// the loader's file reads; any thread may call it.
void* LoadSystemLibrary(const std::string& fileName, std::string* error = nullptr);

// The address of the function or variable a loaded library exports under
// name, or nullptr when it has none (or library is nullptr). Never blocks.
void* LibrarySymbol(void* library, const char* name);

}  // namespace platform
