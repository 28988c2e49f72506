#include "classic/ClassicVmsm.h"

#include <cstring>

#include "foundation/Registry.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "settings/VmsmExchanges.h"

namespace {

int SwitchValue(const std::uint8_t chars[8]) {
  int value = 0;
  for (int i = 0; i < 8; ++i) value = value * 2 + (chars[i] == '1' ? 1 : 0);
  return value;
}

// The shared exchanges over the older build's connection: after the command
// it sleeps, then reads (each read sleeps its 10 ms afterwards: those are the
// loop's pauses) until the reply's length has come or, for a reply without
// a fixed length, a read ends with 00, or the limit has passed. The reply
// readers check the header. Nothing is asked or written on a closed
// connection, and a command cut short is given up at once.
class CClassicLink final : public vmsm::Link {
 public:
  explicit CClassicLink(CClassicDev& dev) : dev_(dev) {}

  ResultCode Ask(const std::uint8_t* cmd, int cmdLen, const vmsm::ReplyForm& form, std::uint8_t* area, int areaSize,
                 int& got) override {
    if (!dev_.IsOpen()) return ResultNotOpen;
    got = Exchange(cmd, cmdLen, area, areaSize, form.length, CClassicVmsm::kReplySettleMs, CClassicVmsm::kReplyLimitMs);
    if (got >= 0) return ResultDone;
    Close();
    return ResultWriteIncomplete;
  }
  ResultCode Send(const std::uint8_t* bytes, int len, SecretRange) override {
    if (!dev_.IsOpen()) return ResultNotOpen;
    if (dev_.Write(bytes, len) == len) return ResultDone;
    Close();
    return ResultWriteIncomplete;
  }
  void Close() override { dev_.Close(); }

  // Writes cmd, sleeps settleMs, then reads until expectedLen bytes (or, with
  // expectedLen < 0, a read ending with 00) or limitMs. Bytes read, -1 when
  // the command could not be written whole.
  int Exchange(const std::uint8_t* cmd, int cmdLen, std::uint8_t* reply, int replySize, int expectedLen, int settleMs,
               int limitMs) {
    if (dev_.Write(cmd, cmdLen) != cmdLen) return -1;
    platform::SleepMs(settleMs);
    int got = 0;
    const platform::Deadline limit = platform::Deadline::After(limitMs);
    while (got < replySize && !limit.Expired()) {
      const int want = expectedLen > 0 ? expectedLen - got : replySize - got;
      const int n = dev_.Read(reply + got, want);
      if (n < 0) break;
      got += n;
      if (expectedLen > 0 && got >= expectedLen) break;
      if (expectedLen <= 0 && n > 0 && reply[got - 1] == 0x00) break;
    }
    return got;
  }

 private:
  CClassicDev& dev_;
};

}  // namespace

// ---- memory switches ----

// The older build's switch write: the head of the command (its count 0B, as
// in the factory block), a pause, then the switch and its characters.
ResultCode CClassicVmsm::WriteSwitchChars(std::uint8_t number, const std::uint8_t chars[8]) {
  CClassicLink link(m_util.Dev());
  const std::uint8_t head[] = {0x1D, 0x28, 0x45, 0x0B, 0x00, 0x03};
  ResultCode r = link.Send(head, sizeof head, {});
  if (r != ResultDone) return r;
  platform::SleepMs(kSwitchPieceGapMs);
  std::uint8_t body[9] = {number};
  std::memcpy(body + 1, chars, 8);
  return link.Send(body, sizeof body, {});
}

ResultCode CClassicVmsm::ReadSwitch(int n) {
  CClassicLink link(m_util.Dev());
  std::uint8_t chars[8];
  const ResultCode r = vmsm::ReadSwitchChars(link, n, chars);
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
  CClassicLink link(m_util.Dev());
  return vmsm::ReadRadioInterface(link, m_record);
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
  CClassicLink link(m_util.Dev());
  return vmsm::ReadSerialCondition(link, m_record, a);
}

// The head of the command and the value in two writes, the rate from the
// older build's own list.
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
  CClassicLink link(m_util.Dev());
  const std::uint8_t head[] = {
      0x1D, 0x28, 0x45, static_cast<std::uint8_t>(2 + value.GetLength()), 0x00, 0x0B, static_cast<std::uint8_t>(a)};
  const ResultCode r = link.Send(head, sizeof head, {});
  if (r != ResultDone) return r;
  return link.Send(reinterpret_cast<const std::uint8_t*>(value.View().data()), value.GetLength(), {});
}

ResultCode CClassicVmsm::ReadTearOff() {
  CClassicLink link(m_util.Dev());
  return vmsm::ReadTearOff(link, m_record);
}

ResultCode CClassicVmsm::WriteTearOff() {
  CClassicLink link(m_util.Dev());
  return vmsm::WriteTearOff(link, m_record);
}

// ---- track sentinel codes ----

ResultCode CClassicVmsm::ReadTrackCodes(int track) {
  CClassicLink link(m_util.Dev());
  return vmsm::ReadTrackCodes(link, m_record, track);
}

ResultCode CClassicVmsm::WriteTrackCodes(int track) {
  CClassicLink link(m_util.Dev());
  return vmsm::WriteTrackCodes(link, m_record, track);
}

// ---- Bluetooth values ----

ResultCode CClassicVmsm::ReadBluetooth(char item) {
  CClassicLink link(m_util.Dev());
  return vmsm::ReadBluetooth(link, m_record, item);
}

ResultCode CClassicVmsm::WriteBluetooth() {
  CClassicLink link(m_util.Dev());
  return vmsm::WriteBluetooth(link, m_record);
}

// ---- setting mode and factory state ----

// Asked once, without the main program's leading write of the command.
ResultCode CClassicVmsm::EnterSettingMode() {
  CClassicLink link(m_util.Dev());
  return vmsm::AskSettingMode(link);
}

ResultCode CClassicVmsm::LeaveSettingMode() {
  CClassicLink link(m_util.Dev());
  return vmsm::LeaveSettingMode(link);
}

ResultCode CClassicVmsm::RestoreFactory() {
  if (!m_util.Dev().IsOpen()) return ResultNotOpen;
  CTRVData block;
  if (!CCommonVmsm::BuildFactoryBlock(ModelElm, CCommonVmsm::FactoryPin(kVelmaraKey), block)) {
    return ResultNotAcceptable;
  }
  // The block is written in one piece and answered after a longer settling
  // time; the acknowledgement must come whole within the limit, and anything
  // else, a wrong one included, counts as no reply.
  CClassicLink link(m_util.Dev());
  std::uint8_t reply[3] = {};
  const int got = link.Exchange(block.GetData(), block.GetLength(), reply, sizeof reply, sizeof reply, kFactorySettleMs,
                                kFactoryAckLimitMs);
  if (got < 0) {
    link.Close();
    return ResultWriteIncomplete;
  }
  if (!vmsm::IsSettingModeAck(reply, got)) {
    link.Close();
    return ResultNoReply;
  }
  return ResultDone;
}
