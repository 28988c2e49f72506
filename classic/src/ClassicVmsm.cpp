#include "classic/ClassicVmsm.h"

#include <cstring>

#include "foundation/Registry.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/SecureWipe.h"
#include "settings/MobileConfig.h"

namespace {

constexpr std::uint8_t kAck[] = {0x37, 0x20, 0x00};

bool IsAck(const std::uint8_t* reply, int got) {
  return got == sizeof kAck && std::memcmp(reply, kAck, sizeof kAck) == 0;
}

int SwitchValue(const std::uint8_t chars[8]) {
  int value = 0;
  for (int i = 0; i < 8; ++i) value = value * 2 + (chars[i] == '1' ? 1 : 0);
  return value;
}

}  // namespace

ResultCode CClassicVmsm::CloseWith(ResultCode result) {
  m_util.Dev().Close();
  return result;
}

ResultCode CClassicVmsm::WriteAll(const std::uint8_t* bytes, int len) {
  if (!m_util.Dev().IsOpen()) return ResultNotOpen;
  if (m_util.Dev().Write(bytes, len) != len) return CloseWith(ResultWriteIncomplete);
  return ResultDone;
}

int CClassicVmsm::Exchange(const std::uint8_t* cmd, int cmdLen, std::uint8_t* reply, int replySize, int expectedLen,
                           int settleMs, int limitMs) {
  CClassicDev& dev = m_util.Dev();
  if (dev.Write(cmd, cmdLen) != cmdLen) return -1;
  platform::SleepMs(settleMs);
  // Each read sleeps its 10 ms afterwards: those are the loop's pauses.
  int got = 0;
  const platform::Deadline limit = platform::Deadline::After(limitMs);
  while (got < replySize && !limit.Expired()) {
    const int want = expectedLen > 0 ? expectedLen - got : replySize - got;
    const int n = dev.Read(reply + got, want);
    if (n < 0) break;
    got += n;
    if (expectedLen > 0 && got >= expectedLen) break;
    if (expectedLen <= 0 && n > 0 && reply[got - 1] == 0x00) break;
  }
  return got;
}

ResultCode CClassicVmsm::Ask(const std::uint8_t* cmd, int cmdLen, std::uint8_t* reply, int replySize, int expectedLen,
                             const TakeReply& take) {
  if (!m_util.Dev().IsOpen()) return ResultNotOpen;
  const int got = Exchange(cmd, cmdLen, reply, replySize, expectedLen);
  if (got < 0) return CloseWith(ResultWriteIncomplete);
  if (got == 0) return CloseWith(ResultNoReply);
  if (!take(reply, got)) return CloseWith(ResultWrongReply);
  return ResultDone;
}

// ---- memory switches ----

ResultCode CClassicVmsm::ReadSwitchChars(std::uint8_t number, std::uint8_t chars[8]) {
  CMobileConfig builder;
  builder.RequestMemorySwitch(number);
  std::uint8_t reply[11] = {};
  return Ask(builder.GetBytes(), builder.GetLength(), reply, sizeof reply, sizeof reply,
             [chars](std::uint8_t* r, int got) { return CCommonVmsm::SwitchCharsFromReply(r, got, chars); });
}

ResultCode CClassicVmsm::WriteSwitchChars(std::uint8_t number, const std::uint8_t chars[8]) {
  // The head of the command, a pause, then the switch and its characters.
  const std::uint8_t head[] = {0x1D, 0x28, 0x45, 0x0B, 0x00, 0x03};
  ResultCode r = WriteAll(head, sizeof head);
  if (r != ResultDone) return r;
  platform::SleepMs(kSwitchPieceGapMs);
  std::uint8_t body[9] = {number};
  std::memcpy(body + 1, chars, 8);
  return WriteAll(body, sizeof body);
}

ResultCode CClassicVmsm::ReadSwitch(int n) {
  std::uint8_t chars[8];
  const ResultCode r = ReadSwitchChars(static_cast<std::uint8_t>(n), chars);
  if (r != ResultDone || n == 3) return r;
  m_record.DecodeSwitch(n, chars);
  if (n == 7) m_record.m_msr = DecodeReaderTrigger(SwitchValue(chars), m_util.m_readerMode);
  return ResultDone;
}

ResultCode CClassicVmsm::WriteSwitch(int n) {
  std::uint8_t chars[8];
  if (n == 3) {
    std::memset(chars, '2', sizeof chars);
  } else {
    m_record.EncodeSwitch(n, chars);
  }
  return WriteSwitchChars(static_cast<std::uint8_t>(n), chars);
}

int CClassicVmsm::DecodeReaderTrigger(int switchValue, std::uint8_t readerMode) {
  return readerMode > '8' ? (switchValue >> 4) - 1 : switchValue & 0x0F;
}

ResultCode CClassicVmsm::ReadRadioInterface() {
  std::uint8_t chars[8];
  const ResultCode r = ReadSwitchChars(80, chars);
  if (r == ResultDone) m_record.m_radioMode = CCommonVmsm::DecodeRadioInterface(chars);
  return r;
}

// ---- serial conditions and tear-off position ----

const char* CClassicVmsm::BaudDigits(int baud) {
  switch (baud) {
    case 2400:
      return "2400";
    case 4800:
      return "4800";
    case 9600:
      return "9600";
    case 19200:
      return "19200";
    case 38400:
      return "38400";
    case 57600:
      return "57600";
    default:
      return "115200";
  }
}

ResultCode CClassicVmsm::ReadSerialCondition(int a) {
  const auto arg = static_cast<std::uint8_t>(a);
  const std::uint8_t cmd[] = {0x1D, 0x28, 0x45, 0x02, 0x00, 0x0C, arg};
  std::uint8_t reply[20] = {};
  return Ask(cmd, sizeof cmd, reply, sizeof reply, -1,
             [this, a](std::uint8_t* r, int got) { return m_record.TakeSerialCondition(a, r, got); });
}

ResultCode CClassicVmsm::WriteSerialCondition(int a) {
  XStringA value;
  switch (a) {
    case 1:
      value = BaudDigits(m_record.m_baud);
      break;
    case 2:
      value += static_cast<char>('0' + m_record.m_parity);
      break;
    case 3:
      value += static_cast<char>('0' + m_record.m_flowControl);
      break;
    case 4:
      value += static_cast<char>('0' + m_record.m_dataBits);
      break;
    default:
      return ResultNotAcceptable;
  }
  const std::uint8_t head[] = {
      0x1D, 0x28, 0x45, static_cast<std::uint8_t>(2 + value.GetLength()), 0x00, 0x0B, static_cast<std::uint8_t>(a)};
  const ResultCode r = WriteAll(head, sizeof head);
  if (r != ResultDone) return r;
  return WriteAll(reinterpret_cast<const std::uint8_t*>(value.View().data()), value.GetLength());
}

ResultCode CClassicVmsm::ReadTearOff() {
  const std::uint8_t cmd[] = {0x1D, 0x28, 0x45, 0x02, 0x00, 0x21, 0x00};
  std::uint8_t reply[7] = {};
  return Ask(cmd, sizeof cmd, reply, sizeof reply, sizeof reply,
             [this](std::uint8_t* r, int got) { return m_record.TakeTearOff(r, got); });
}

ResultCode CClassicVmsm::WriteTearOff() {
  const CCommonVmsm::Bytes cmd = m_record.TearOffCommand();
  const ResultCode r = WriteAll(cmd.data(), static_cast<int>(cmd.size()));
  if (r == ResultDone) platform::SleepMs(kTearOffSettleMs);
  return r;
}

// ---- track sentinel codes ----

ResultCode CClassicVmsm::ReadTrackCodes(int track) {
  if (track < 1 || track > 3) return ResultNotAcceptable;
  CMobileConfig builder;
  builder.RequestTrackCodes(track);
  std::uint8_t reply[64] = {};
  return Ask(builder.GetBytes(), builder.GetLength(), reply, sizeof reply, -1,
             [this, track](std::uint8_t* r, int got) { return m_record.TakeTrackCodes(track, r, got); });
}

ResultCode CClassicVmsm::WriteTrackCodes(int track) {
  if (track < 1 || track > 3) return ResultNotAcceptable;
  for (const bool end : {false, true}) {
    const CCommonVmsm::Bytes cmd = m_record.TrackCodeCommand(track, end);
    const ResultCode r = WriteAll(cmd.data(), static_cast<int>(cmd.size()));
    if (r != ResultDone) return r;
  }
  return ResultDone;
}

// ---- Bluetooth values ----

ResultCode CClassicVmsm::ReadBluetooth(char item) {
  const CCommonVmsm::Bytes request = CCommonVmsm::BluetoothRequest(item);
  if (request.empty()) return CloseWith(ResultUnknownRequest);
  std::uint8_t reply[64] = {};
  return Ask(request.data(), static_cast<int>(request.size()), reply, sizeof reply, -1,
             [this](std::uint8_t* r, int got) { return m_record.TakeBluetooth(r, got); });
}

ResultCode CClassicVmsm::WriteBluetooth() {
  // The PIN travels in this command: wiped once sent.
  CCommonVmsm::Bytes cmd = m_record.BluetoothCommand();
  const ResultCode r = WriteAll(cmd.data(), static_cast<int>(cmd.size()));
  platform::SecureZero(cmd.data(), cmd.size());
  return r;
}

// ---- setting mode and factory state ----

ResultCode CClassicVmsm::EnterSettingMode() {
  const CCommonVmsm::Bytes cmd = CCommonVmsm::EnterModeCommand();
  std::uint8_t reply[3] = {};
  return Ask(cmd.data(), static_cast<int>(cmd.size()), reply, sizeof reply, sizeof reply, IsAck);
}

ResultCode CClassicVmsm::LeaveSettingMode() {
  const CCommonVmsm::Bytes cmd = CCommonVmsm::LeaveModeCommand();
  return WriteAll(cmd.data(), static_cast<int>(cmd.size()));
}

ResultCode CClassicVmsm::RestoreFactory() {
  if (!m_util.Dev().IsOpen()) return ResultNotOpen;
  CTRVData block;
  if (!CCommonVmsm::BuildFactoryBlock(ModelElm, CCommonVmsm::FactoryPin(kVelmaraKey), block)) {
    return ResultNotAcceptable;
  }
  // The acknowledgement must come whole within the limit; anything else,
  // a wrong one included, counts as no reply.
  std::uint8_t reply[3] = {};
  const int got = Exchange(block.GetData(), block.GetLength(), reply, sizeof reply, sizeof reply, kFactorySettleMs,
                           kFactoryAckLimitMs);
  if (got < 0) return CloseWith(ResultWriteIncomplete);
  if (!IsAck(reply, got)) return CloseWith(ResultNoReply);
  return ResultDone;
}
