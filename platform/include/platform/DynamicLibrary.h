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

}  // namespace platform
