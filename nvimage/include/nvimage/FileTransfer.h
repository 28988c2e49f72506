#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

class CDev;

// A file sent to the printer as it is, in pieces of at most kPieceBytes.
// The file is opened for reading only and read one piece at a time as it is
// sent, so that memory stays bounded whatever its size; the bytes, the
// pieces and the progress are those of sending the whole file at once. The
// piece buffer is wiped after each piece and when the transfer closes. Not
// locked; one thread. Reading a piece blocks for the file system.
class CFileTransfer {
 public:
  static constexpr int kPieceBytes = 4096;

  // Writes bytes and returns the number of them taken.
  using WriteFunction = std::function<int(const std::uint8_t*, int)>;
  // Hears the progress percent after each piece sent.
  using ProgressFunction = std::function<void(int percent)>;

  enum class PieceResult {
    Sent,        // the piece was taken whole
    WriteShort,  // the write took fewer bytes than the piece
    ReadFailed,  // the file gave fewer bytes than it had when opened
  };

  CFileTransfer() = default;
  ~CFileTransfer();
  CFileTransfer(const CFileTransfer&) = delete;
  CFileTransfer& operator=(const CFileTransfer&) = delete;

  // Opens a regular file for reading and takes its length. False when it is
  // missing, not a regular file or cannot be read; nothing is then open.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return m_file.is_open(); }

  std::int64_t Length() const { return m_length; }
  std::int64_t Sent() const { return m_sent; }
  bool Done() const { return m_sent >= m_length; }

  // Reads the next piece (min(kPieceBytes, what is left)) and writes it.
  // An empty file has no piece: Done() is true at once.
  PieceResult SendNextPiece(const WriteFunction& write);

  // Sends what is left of the file through the open connection dev, piece
  // by piece, each piece written as GuardedWrite does (stop, when not null,
  // is looked at between slices). progress (when set) gets
  // ProgressPercent() after each piece; an empty file sends nothing and
  // calls it never. Sent when the whole file went out, else the result of
  // the piece that ended the transfer: WriteShort also when stop was
  // raised. Blocks the calling thread (a worker, never a window's) for the
  // whole transfer; dev is used by this thread only meanwhile.
  [[nodiscard]] PieceResult SendAll(CDev& dev, const std::atomic<bool>* stop, const ProgressFunction& progress);

  // Integer part of sent x 100 / length, in floating point; 0 for an empty file.
  int ProgressPercent() const;

 private:
  void WipeBuffer();

  std::ifstream m_file;
  std::int64_t m_length = 0;
  std::int64_t m_sent = 0;
  std::array<std::uint8_t, kPieceBytes> m_buffer{};
};
