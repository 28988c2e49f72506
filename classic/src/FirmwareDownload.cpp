#include "classic/FirmwareDownload.h"

#include <cstdint>
#include <cstdio>
#include <vector>

int CFirmwareDownload::Percent(long long sent, long long total) {
  return total <= 0 ? 100 : static_cast<int>(sent * 100 / total);
}

CFirmwareDownload::Result CFirmwareDownload::Run(const char* path, const Progress& progress) {
  const Result opened = OpenFile(path);
  return opened != FirmwareDone ? opened : Send(progress);
}

CFirmwareDownload::Result CFirmwareDownload::OpenFile(const char* path) {
  // Read only: a read-only firmware file is still sent, piece by piece.
  m_file.reset(path ? std::fopen(path, "rb") : nullptr);
  m_length = 0;
  if (!m_file) return FirmwareFileOpenError;
  if (std::fseek(m_file.get(), 0, SEEK_END) != 0) return FirmwareFileOpenError;
  m_length = std::ftell(m_file.get());
  if (m_length < 0 || std::fseek(m_file.get(), 0, SEEK_SET) != 0) {
    m_file.reset();
    return FirmwareFileOpenError;
  }
  return FirmwareDone;
}

CFirmwareDownload::Result CFirmwareDownload::Send(const Progress& progress) {
  if (!m_file) return FirmwareFileOpenError;
  std::unique_ptr<std::FILE, FileCloser> file = std::move(m_file);
  const long long total = m_length;
  CClassicRunHold hold(m_dev);
  if (!hold.Held()) return FirmwareBusy;
  if (!m_dev.Open()) return FirmwarePortOpenError;

  std::vector<std::uint8_t> piece(kPieceBytes);
  long long sent = 0;
  while (sent < total) {
    const auto want = static_cast<std::size_t>(total - sent < kPieceBytes ? total - sent : kPieceBytes);
    if (std::fread(piece.data(), 1, want, file.get()) != want) {
      m_dev.Close();
      return FirmwareFileOpenError;
    }
    if (m_dev.Write(piece.data(), static_cast<int>(want)) != static_cast<int>(want)) {
      m_dev.Close();
      return FirmwareSendFailed;
    }
    sent += static_cast<long long>(want);
    if (progress) progress(sent, total);
  }
  m_dev.Close();
  return FirmwareDone;
}
