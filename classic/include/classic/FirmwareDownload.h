#pragma once
#include <cstdio>
#include <functional>
#include <memory>

#include "classic/ClassicDev.h"

// Sends a firmware file to the printer as it is, in pieces of 4096 bytes
// (the last one shorter), over the older build's connection. The file is
// opened for reading only and read piece by piece. Runs on the caller's
// thread; each piece is bounded by the connection's write time-out.
class CFirmwareDownload {
 public:
  static constexpr int kPieceBytes = 4096;

  enum Result : int {
    FirmwareDone = 0,
    FirmwareFileOpenError,  // the file cannot be opened or read
    FirmwarePortOpenError,  // the connection cannot be opened
    FirmwareSendFailed,     // a piece was not taken whole (the connection is closed)
    FirmwareBusy,           // another run holds the connection
  };

  // After each piece: the bytes sent so far and the file's length.
  using Progress = std::function<void(long long sent, long long total)>;

  explicit CFirmwareDownload(CClassicDev& dev) : m_dev(dev) {}

  // OpenFile, then Send.
  Result Run(const char* path, const Progress& progress = {});
  // Opens the file for reading and takes its length.
  Result OpenFile(const char* path);
  // Opens the connection, sends the open file and closes both again.
  Result Send(const Progress& progress = {});
  long long Length() const { return m_length; }
  // sent x 100 / total; 100 for an empty file.
  static int Percent(long long sent, long long total);

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  CClassicDev& m_dev;
  std::unique_ptr<std::FILE, FileCloser> m_file;
  long long m_length = 0;
};
