#pragma once
#include <functional>

#include "classic/ClassicDev.h"
#include "nvimage/FileTransfer.h"

// Sends a firmware file to the printer as it is, in pieces of 4096 bytes
// (the last one shorter), over the older build's connection. The file is
// opened for reading only and read piece by piece. Runs on the caller's
// thread; a piece goes out in timed slices (GuardedWrite), and the download
// fails once the printer has taken nothing for GuardedWrite::kStallMs.
class CFirmwareDownload {
 public:
  static constexpr int kPieceBytes = CFileTransfer::kPieceBytes;
  static_assert(kPieceBytes == 4096, "the printer takes firmware in pieces of 4096 bytes");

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
  // Opens the file for reading and takes its length; a folder or another
  // file that is not a regular one is refused here.
  Result OpenFile(const char* path);
  // Opens the connection, sends the open file and closes both again.
  Result Send(const Progress& progress = {});
  // The open file's length (0 once Send has closed it).
  long long Length() const { return m_transfer.Length(); }
  // sent x 100 / total; 100 for an empty file.
  static int Percent(long long sent, long long total);

  // Called while the printer takes nothing (about four times a second);
  // a window that downloads on its own thread paints here.
  std::function<void()> m_waiting;

 private:
  // Holds the connection, opens it and sends the pieces; the caller closes the file.
  Result SendOpenFile(const Progress& progress);

  CClassicDev& m_dev;
  CFileTransfer m_transfer;
};
