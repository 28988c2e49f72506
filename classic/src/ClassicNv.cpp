/*
 * Adapts the older build's bitmaps and connection to the main program's NV image service.
 * CClassicNv sizes and prepares entries through the classic bitmap functions. CClassicNvPrinter
 * forwards open, close, the checks and writes to the CClassicUtil's connection. Transact writes a
 * command and then gathers reads until a header has been found and the end pattern closes the
 * reply, or the time runs out.
 */
#include "classic/ClassicNv.h"

#include <algorithm>
#include <vector>

#include "classic/ClassicBitmap.h"
#include "classic/ClassicUtil.h"
#include "nvimage/xImage.h"
#include "platform/Deadline.h"

std::unique_ptr<NvImageEntry> CClassicNv::CreateImageEntry(int number, const XStringA& path, int brightness) const {
  CxImage picture;
  if (!classic::LoadBitmapFile(path.c_str(), picture)) return nullptr;
  // The size comes from the source picture's dimensions, so a file that does not load yields no
  // entry.
  return MakeEntry(number, path, brightness, classic::BitmapEntrySize(picture.GetWidth(), picture.GetHeight()));
}

ResultCode CClassicNv::PrepareDownloadItem(const NvImageEntry& entry, const XStringA& keyCode) {
  if (!IsNewKeyCode(keyCode)) return ResultKeyCodeTooShort;
  std::vector<std::uint8_t> command;
  const int prepared = classic::PrepareBitmapCommand(entry.path.c_str(), entry.brightness, keyCode, command);
  // A picture that no longer loads still gives a record, whose command is empty because
  // PrepareBitmapCommand cleared it. Only an encode failure stops here.
  if (prepared != ResultDone && prepared != classic::kBitmapNotLoaded) return ResultKeyCodeTooShort;
  auto item = std::make_unique<NvDownloadItem>();
  item->name = entry.name;
  item->data = std::move(command);
  // The size is the command's byte count, 0 for such an empty record.
  item->size = static_cast<int>(item->data.size());
  m_downloadItems.push_back(std::move(item));
  return ResultDone;
}

bool CClassicNvPrinter::IsOpen() {
  return m_util.Dev().IsOpen();
}

bool CClassicNvPrinter::Open() {
  return m_util.Dev().Open();
}

void CClassicNvPrinter::Close() {
  m_util.Dev().Close();
}

ResultCode CClassicNvPrinter::Check(const std::function<ResultCode()>& check) {
  // The stop request is hooked into m_goOn only for this one check and cleared afterwards, so
  // later util steps run without it.
  if (m_stop != nullptr) m_util.m_goOn = [stop = m_stop] { return !stop->load(); };
  const ResultCode result = check();
  m_util.m_goOn = nullptr;
  return result;
}

ResultCode CClassicNvPrinter::ConfirmModel() {
  return Check([this] { return m_util.CheckPrinter(CheckModelName); });
}

ResultCode CClassicNvPrinter::ConfirmMaker() {
  return Check([this] { return m_util.CheckMaker(); });
}

int CClassicNvPrinter::Write(const std::uint8_t* bytes, int length, int timeoutMs) {
  // Bounded by the caller's time: the NV service writes in short slices so
  // that a stop or a printer that stopped reading is noticed in time.
  return m_util.Dev().Write(bytes, length, timeoutMs);
}

int CClassicNvPrinter::Transact(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header,
                                int headerLen, const std::uint8_t* endPattern, int endLen, std::uint8_t* out,
                                int outSize) {
  CClassicDev& dev = m_util.Dev();
  // The command is optional; a short or failed write returns -1 before anything is read.
  if (cmd != nullptr && cmdLen > 0 && dev.Write(cmd, cmdLen) != cmdLen) return -1;
  // Bytes before the header are dropped; the reply ends with the end
  // pattern. What does not fit out is read and dropped.
  const platform::Deadline deadline = platform::Deadline::After(timeoutMs);
  std::vector<std::uint8_t> reply;
  // Without a header, the reply starts with the first byte read.
  bool started = header == nullptr || headerLen <= 0;
  std::uint8_t chunk[256];
  while (!deadline.Expired()) {
    const int n = dev.Read(chunk, static_cast<int>(sizeof chunk));
    // A line failure ends the collection with what has come so far.
    if (n < 0) break;
    reply.insert(reply.end(), chunk, chunk + n);
    if (!started) {
      const auto at = std::search(reply.begin(), reply.end(), header, header + headerLen);
      // The header is searched for in all bytes gathered so far, so one split across reads is
      // still found. The bytes before it are then dropped, leaving the header at the start.
      if (at == reply.end()) continue;
      reply.erase(reply.begin(), at);
      started = true;
    }
    // The end pattern is compared only with the tail of the gathered bytes, after each read. For
    // example, pattern 00 ends the loop once the reply's last byte is 00.
    if (endPattern != nullptr && endLen > 0 && static_cast<int>(reply.size()) >= endLen &&
        std::equal(endPattern, endPattern + endLen, reply.end() - endLen)) {
      break;
    }
  }
  // If no header came in time, the result is 0, even when bytes did come.
  if (!started) return 0;
  // The result is the number of bytes placed, capped at outSize; the rest is dropped.
  const int placed = std::min(outSize, static_cast<int>(reply.size()));
  std::copy_n(reply.begin(), placed, out);
  return placed;
}

int CClassicNvPrinter::MaxImageWidth() const {
  return m_util.MaxImageWidth();
}
