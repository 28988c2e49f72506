#include "classic/FirmwareDownload.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int CFirmwareDownload::Percent(long long sent, long long total) {
  return total <= 0 ? 100 : static_cast<int>(sent * 100 / total);
}

CFirmwareDownload::Result CFirmwareDownload::Run(const char* path, const Progress& progress) {
  // Read only: a read-only firmware file is still sent.
  std::unique_ptr<std::FILE, FileCloser> file(path ? std::fopen(path, "rb") : nullptr);
  if (!file) return FirmwareFileOpenError;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return FirmwareFileOpenError;
  const long long total = std::ftell(file.get());
  if (total < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return FirmwareFileOpenError;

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
