#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Folder of the running program (from /proc/self/exe on Linux), without a
// trailing separator. Computed once; never blocks after the first call.
const std::string& ProgramFolder();

// The separator the program puts between folder and file names (Windows
// takes it as well as its own backslash).
constexpr char kPathSeparator = '/';

// True when the file can be opened for reading.
bool CanOpenForReading(const std::string& path);

// Creates one folder level (the parent must exist). True when the folder
// exists afterwards.
bool MakeFolder(const std::string& path);

// Appends bytes to a file, creating it if absent; opens and closes the file
// within the call. False when it cannot be opened or written in full.
bool AppendToFile(const std::string& path, const void* data, std::size_t n);

struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t createdEpochSeconds = 0;  // birth time where the file system keeps one, else last status change
};

// Size and creation time of a file; false when it does not exist.
bool GetFileFacts(const std::string& path, FileFacts& facts);

bool FileExists(const std::string& path);

}  // namespace platform
