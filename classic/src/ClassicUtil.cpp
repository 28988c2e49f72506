/*
 * Identifies the printer over CClassicDev by sending three-byte queries and checking what comes
 * back. CheckPrinter runs one of two chains: ReadInformation then CheckModel, or ReadFirmware,
 * ReadReaderMode and CheckMaker. Each step runs only after the one before it returned ResultDone.
 * A failed step on an open device closes it through CloseWith, so the caller must open it again.
 * Collect is the shared reply reader: it resends the command after a run of empty reads and ends
 * at a read whose last byte is 00. GoOn may end the waiting between empty reads.
 */
#include "classic/ClassicUtil.h"

#include <algorithm>
#include <string>

#include "platform/Clock.h"
#include "platform/Deadline.h"

namespace {

constexpr std::uint8_t kInformation[] = {0x1D, 0x49, 0x45};
constexpr std::uint8_t kModel[] = {0x1D, 0x49, 0x43};
constexpr std::uint8_t kFirmware[] = {0x1D, 0x49, 0x41};
constexpr std::uint8_t kReaderMode[] = {0x1B, 0x4D, 0x49};
constexpr std::uint8_t kMaker[] = {0x1D, 0x49, 0x42};
constexpr std::uint8_t kAck[] = {0x37, 0x20, 0x00};
constexpr int kReadArea = 16;

// The reply as text, up to its first 00.
std::string TextOf(const std::vector<std::uint8_t>& reply) {
  std::string text;
  for (std::uint8_t b : reply) {
    if (b == 0x00) break;
    text += static_cast<char>(b);
  }
  return text;
}

}  // namespace

CClassicUtil::CClassicUtil() {
  // Pending settings reach the device only here and in ApplySettings.
  m_dev.m_settings = m_pendingSettings;
}

void CClassicUtil::ApplySettings() {
  m_dev.m_settings = m_pendingSettings;
}

ResultCode CClassicUtil::CloseWith(ResultCode result) {
  m_dev.Close();
  return result;
}

// A failed read, a failed resend or kMaxSends writes in all return what was gathered so far, while
// a stop from GoOn returns an empty reply. With send false the first write is skipped, so the
// resends may use all kMaxSends.
std::vector<std::uint8_t> CClassicUtil::Collect(const std::uint8_t cmd[3], bool send) {
  std::vector<std::uint8_t> reply;
  int sends = 0;
  if (send) {
    if (m_dev.Write(cmd, 3) != 3) return reply;
    ++sends;
  }
  int empties = 0;
  std::uint8_t area[kReadArea];
  for (;;) {
    const int n = m_dev.Read(area, kReadArea);
    if (n < 0) return reply;
    if (n == 0) {
      if (!GoOn()) return {};
      if (++empties < kEmptyReadsBeforeResend) continue;
      if (sends >= kMaxSends) return reply;
      if (m_dev.Write(cmd, 3) != 3) return reply;
      ++sends;
      empties = 0;
      continue;
    }
    empties = 0;
    // Bytes beyond kMaxReplyBytes are dropped, but reading goes on until the terminator arrives.
    const int keep = std::min(n, kMaxReplyBytes - static_cast<int>(reply.size()));
    if (keep > 0) reply.insert(reply.end(), area, area + keep);
    // Only a 00 at the end of a read chunk ends the reply; a 00 in the middle of a chunk does not.
    if (area[n - 1] == 0x00) return reply;
  }
}

ResultCode CClassicUtil::CheckPrinter(int kind) {
  ResultCode r = ResultDone;
  switch (kind) {
    case CheckModelName:
      r = ReadInformation();
      return r != ResultDone ? r : CheckModel();
    case CheckFirmwareVersion:
      r = ReadFirmware();
      if (r == ResultDone) r = ReadReaderMode();
      return r != ResultDone ? r : CheckMaker();
    default:
      return ResultUnknownRequest;
  }
}

ResultCode CClassicUtil::ReadInformation() {
  if (!m_dev.IsOpen()) return ResultNotOpen;
  if (m_dev.Write(kInformation, 3) != 3) return CloseWith(ResultWriteIncomplete);
  platform::SleepMs(kInformationSettleMs);
  // The reply is read off the line so that the model question starts clean;
  // its text is not used.
  Collect(kInformation, false);
  // A cancel during the drain counts as no reply.
  if (!GoOn()) return CloseWith(ResultNoReply);
  return ResultDone;
}

ResultCode CClassicUtil::CheckModel() {
  if (!m_dev.IsOpen()) return ResultNotOpen;
  std::vector<std::uint8_t> reply = Collect(kModel, true);
  // An acknowledgement left over from an earlier command comes first: read on.
  if (reply.size() == sizeof kAck && std::equal(reply.begin(), reply.end(), kAck)) reply = Collect(kModel, false);
  if (reply.empty()) return CloseWith(ResultNoReply);
  const std::string text = TextOf(reply);
  // The model is reset so that a failed check leaves no earlier match behind.
  if (!IsElmModelReply(text)) {
    m_model = ModelNone;
    return CloseWith(ResultNotAcceptable);
  }
  m_model = ModelElm;
  m_modelName = XStringA(text.c_str());
  return ResultDone;
}

ResultCode CClassicUtil::ReadFirmware() {
  if (!m_dev.IsOpen()) return ResultNotOpen;
  if (m_dev.Write(kFirmware, 3) != 3) return CloseWith(ResultWriteIncomplete);
  std::vector<std::uint8_t> reply;
  std::uint8_t area[kReadArea];
  // Unlike Collect, this read has a fixed deadline and never resends the command.
  const platform::Deadline collect = platform::Deadline::After(kFirmwareCollectMs);
  while (!collect.Expired()) {
    const int n = m_dev.Read(area, kReadArea);
    if (n < 0) break;
    if (n == 0) {
      if (!GoOn()) return CloseWith(ResultNoReply);
      continue;
    }
    const int keep = std::min(n, kMaxReplyBytes - static_cast<int>(reply.size()));
    if (keep > 0) reply.insert(reply.end(), area, area + keep);
    if (area[n - 1] == 0x00) break;
  }
  if (reply.empty()) return CloseWith(ResultNoReply);
  const std::string text = TextOf(reply);
  // The first character is dropped and an underscore is put in its place for classification: a
  // reply "AB12" stores "B12" and is classified as "_B12".
  m_firmwareVersion = XStringA(text.size() > 1 ? text.substr(1).c_str() : "");
  m_firmwareClass = ClassifyFirmwareText("_" + std::string(m_firmwareVersion.View()), ModelElm);
  return ResultDone;
}

ResultCode CClassicUtil::ReadReaderMode() {
  if (!m_dev.IsOpen()) return ResultNotOpen;
  if (m_dev.Write(kReaderMode, 3) != 3) return CloseWith(ResultWriteIncomplete);
  platform::SleepMs(kReaderModeSettleMs);
  std::uint8_t area[kReadArea];
  bool anyReply = false;
  for (int attempt = 1; attempt <= kReaderModeAttempts; ++attempt) {
    const int n = m_dev.Read(area, kReadArea);
    // Only a reply of exactly kReaderModeReplyBytes counts; three of its bytes are fixed and the
    // third byte is kept as the mode.
    if (n == kReaderModeReplyBytes) {
      if (area[0] != 0x37 || area[1] != 0x80 || area[3] != 0x00) return CloseWith(ResultWrongReply);
      m_readerMode = area[2];
      return ResultDone;
    }
    anyReply = anyReply || n > 0;
    // The last attempt sends no further query.
    if (attempt == kReaderModeAttempts) break;
    if (!GoOn()) return CloseWith(ResultNoReply);
    if (m_dev.Write(kReaderMode, 3) != 3) return CloseWith(ResultWriteIncomplete);
    platform::SleepMs(kReaderModeRetryMs);
  }
  // Replies of another length ten times over are no reader-mode reply.
  return CloseWith(anyReply ? ResultWrongReply : ResultNoReply);
}

ResultCode CClassicUtil::CheckMaker() {
  if (!m_dev.IsOpen()) return ResultNotOpen;
  const std::vector<std::uint8_t> reply = Collect(kMaker, true);
  if (reply.empty()) return CloseWith(ResultNoReply);
  if (!IsMakerReply(TextOf(reply))) return CloseWith(ResultNotAcceptable);
  return ResultDone;
}

bool CClassicUtil::IsElmModelReply(std::string_view reply) {
  constexpr std::size_t kWindow = 15;
  constexpr std::size_t kMatch = 7;  // "_MX-Elm"
  const std::size_t limit = std::min(reply.size(), kWindow);
  // A match must start within the first 8 characters, since i + 7 may not pass the 15-character
  // window; the character between the two letter groups can be anything, so "_MX-Elm" matches at
  // 0.
  for (std::size_t i = 0; i + kMatch <= limit; ++i) {
    if (reply[i] == '_' && reply.substr(i + 1, 2) == "MX" && reply.substr(i + 4, 3) == "Elm") return true;
  }
  return false;
}

bool CClassicUtil::IsMakerReply(std::string_view reply) {
  const std::size_t underscore = reply.find('_');
  if (underscore == std::string_view::npos || reply.substr(underscore + 1, 7) != "TROVANE") return false;
  // The length check means the underscore must come first and the seven letters after it must end
  // the reply, so any extra character before or after it is rejected.
  return reply.size() == 1 + 7;
}
