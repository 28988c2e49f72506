#include "classic/FirmwareDownload.h"

#include <cstdint>

#include "nvimage/GuardedWrite.h"

int CFirmwareDownload::Percent(long long sent, long long total) {
  return total <= 0 ? 100 : static_cast<int>(sent * 100 / total);
}

CFirmwareDownload::Result CFirmwareDownload::Run(const char* path, const Progress& progress) {
  const Result opened = OpenFile(path);
  return opened != FirmwareDone ? opened : Send(progress);
}

CFirmwareDownload::Result CFirmwareDownload::OpenFile(const char* path) {
  // Read only: a read-only firmware file is still sent, piece by piece.
  if (path == nullptr) {
    m_transfer.Close();
    return FirmwareFileOpenError;
  }
  return m_transfer.Open(path) ? FirmwareDone : FirmwareFileOpenError;
}

CFirmwareDownload::Result CFirmwareDownload::Send(const Progress& progress) {
  if (!m_transfer.IsOpen()) return FirmwareFileOpenError;
  const Result result = SendOpenFile(progress);
  m_transfer.Close();
  return result;
}

CFirmwareDownload::Result CFirmwareDownload::SendOpenFile(const Progress& progress) {
  CClassicRunHold hold(m_dev);
  if (!hold.Held()) return FirmwareBusy;
  if (!m_dev.Open()) return FirmwarePortOpenError;

  // A printer that stops taking data ends the download once it has taken
  // nothing for a while (the line's own write time-out, a second for every
  // byte, would hold a piece for over an hour).
  GuardedWrite guard;
  guard.write = [this](const std::uint8_t* bytes, int n, int timeoutMs) { return m_dev.Write(bytes, n, timeoutMs); };
  guard.waiting = m_waiting;
  const auto write = [&guard](const std::uint8_t* bytes, int n) {
    int taken = 0;
    static_cast<void>(guard.Write(bytes, n, &taken));  // a shortfall is what counts
    return taken;
  };
  Result result = FirmwareDone;
  while (result == FirmwareDone && !m_transfer.Done()) {
    switch (m_transfer.SendNextPiece(write)) {
      case CFileTransfer::PieceResult::Sent:
        if (progress) progress(m_transfer.Sent(), m_transfer.Length());
        break;
      case CFileTransfer::PieceResult::ReadFailed:
        result = FirmwareFileOpenError;
        break;
      case CFileTransfer::PieceResult::WriteShort:
        result = FirmwareSendFailed;
        break;
    }
  }
  m_dev.Close();
  return result;
}
