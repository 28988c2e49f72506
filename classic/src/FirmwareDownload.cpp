#include "classic/FirmwareDownload.h"

#include <cstdint>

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

  const auto write = [this](const std::uint8_t* bytes, int n) { return m_dev.Write(bytes, n); };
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
