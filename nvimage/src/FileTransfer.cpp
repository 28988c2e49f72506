/*
 * Streams a regular file to a device in pieces of at most kPieceBytes through one fixed buffer,
 * which is wiped after every read and write. Open measures the file and resets the count.
 * SendNextPiece or SendAll then move the file piece by piece, and m_sent grows only when a whole
 * piece is taken, so ProgressPercent follows it. Close runs from the destructor and at the start
 * of Open, drops the file and wipes the buffer.
 */
#include "nvimage/FileTransfer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "link/Dev.h"
#include "nvimage/GuardedWrite.h"
#include "platform/SecureWipe.h"

CFileTransfer::~CFileTransfer() {
  Close();
}

bool CFileTransfer::Open(const std::string& path) {
  Close();
  std::error_code ec;
  // A folder or a device would read as something else than a file of a length.
  if (!std::filesystem::is_regular_file(path, ec) || ec) return false;
  // Unbuffered, so that the file's bytes pass through the piece buffer only,
  // which is wiped after each piece.
  m_file.rdbuf()->pubsetbuf(nullptr, 0);
  m_file.open(path, std::ios::in | std::ios::binary);
  if (!m_file.is_open()) return false;
  // The length comes from seeking to the end; a failed tellg gives -1, which is refused below.
  m_file.seekg(0, std::ios::end);
  const std::streamoff length = m_file.tellg();
  m_file.seekg(0, std::ios::beg);
  if (length < 0 || !m_file.good()) {
    Close();
    return false;
  }
  m_length = length;
  m_sent = 0;
  return true;
}

void CFileTransfer::Close() {
  if (m_file.is_open()) m_file.close();
  m_file.clear();
  m_length = 0;
  m_sent = 0;
  WipeBuffer();
}

void CFileTransfer::WipeBuffer() {
  platform::SecureZero(m_buffer.data(), m_buffer.size());
}

CFileTransfer::PieceResult CFileTransfer::SendNextPiece(const WriteFunction& write) {
  if (Done()) return PieceResult::Sent;
  // This is the smaller of a full piece and what is left: with 300 bytes left and a larger piece
  // size, it reads 300.
  const int piece = static_cast<int>(std::min<std::int64_t>(kPieceBytes, m_length - m_sent));
  m_file.read(reinterpret_cast<char*>(m_buffer.data()), piece);
  if (m_file.gcount() != piece) {
    WipeBuffer();
    return PieceResult::ReadFailed;
  }
  const int taken = write(m_buffer.data(), piece);
  WipeBuffer();
  // A short write leaves m_sent unchanged and ends with WriteShort; the buffer has already been
  // wiped.
  if (taken < piece) return PieceResult::WriteShort;
  m_sent += piece;
  return PieceResult::Sent;
}

CFileTransfer::PieceResult CFileTransfer::SendAll(CDev& dev, const std::atomic<bool>* stop,
                                                  const ProgressFunction& progress) {
  GuardedWrite guard;
  guard.write = [&dev](const std::uint8_t* bytes, int n, int timeoutMs) {
    return dev.m_portFacade.WriteData(0, bytes, n, timeoutMs);
  };
  guard.stop = stop;
  // A stop, a write failure or a stall inside the guard ends with fewer bytes taken, which
  // SendNextPiece reports as WriteShort.
  const auto write = [&guard](const std::uint8_t* bytes, int n) {
    int taken = 0;
    static_cast<void>(guard.Write(bytes, n, &taken));  // a shortfall is what counts
    return taken;
  };
  while (!Done()) {
    const PieceResult result = SendNextPiece(write);
    if (result != PieceResult::Sent) return result;
    if (progress) progress(ProgressPercent());
  }
  return PieceResult::Sent;
}

int CFileTransfer::ProgressPercent() const {
  if (m_length <= 0) return 0;
  // The percentage is truncated: 1 of 3 bytes sent gives 33.
  return static_cast<int>(static_cast<double>(m_sent) * 100.0 / static_cast<double>(m_length));
}
