#include "settings/CommonVmsm.h"

#include <algorithm>
#include <cstring>

#include "foundation/Registry.h"
#include "link/CommonUtil.h"
#include "link/Dev.h"
#include "link/Models.h"
#include "platform/SecureWipe.h"
#include "settings/MobileConfig.h"
#include "settings/VmsmExchanges.h"

namespace {

constexpr std::uint8_t kNul[] = {0x00};
constexpr std::uint8_t kEnterMode[] = {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'};
constexpr std::uint8_t kLeaveMode[] = {0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T'};

// The shared exchanges over the identification service's connection: a
// reply is collected from the port's input until its header and 00 (or its
// length) within 3000 ms. A command that could not be written leaves the
// zero-filled area to fail its reply check. Without an identification
// service nothing can be asked and nothing written.
class CDevLink final : public vmsm::Link {
 public:
  explicit CDevLink(CDev* dev) : dev_(dev) {}

  ResultCode Ask(const std::uint8_t* cmd, int cmdLen, const vmsm::ReplyForm& form, std::uint8_t* area, int areaSize,
                 int& got) override {
    if (dev_ == nullptr) return ResultNotOpen;
    got = dev_->TransactExpect(cmd, cmdLen, CCommonVmsm::kReplyTimeoutMs, form.header, form.headerLen, kNul, 1,
                               form.lengthEndsIt ? form.length : -1, area, areaSize);
    return ResultDone;
  }
  ResultCode Send(const std::uint8_t* bytes, int len, SecretRange secret) override {
    if (dev_ == nullptr) return ResultWriteIncomplete;
    if (dev_->Write(bytes, len, secret) == len) return ResultDone;
    Close();
    return ResultWriteIncomplete;
  }
  void Close() override {
    if (dev_ != nullptr) dev_->Close();
  }

 private:
  CDev* dev_;
};

// Leading decimal digits of a NUL-terminated or count-bounded text.
int LeadingNumber(const std::uint8_t* text, int count) {
  long long value = 0;
  for (int i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 1000000000) value = value * 10 + (text[i] - '0');
  }
  return value > 2147483647 ? 2147483647 : static_cast<int>(value);
}

// Text from position start up to the first NUL or the end of what came.
XStringA TextFrom(const std::uint8_t* reply, int count, int start) {
  int end = start;
  while (end < count && reply[end] != 0x00) ++end;
  if (end <= start) return XStringA();
  return XStringA(reinterpret_cast<const char*>(reply + start), end - start);
}

}  // namespace

CDev* CCommonVmsm::Dev() const {
  return m_util ? &m_util->Dev() : nullptr;
}

ResultCode CCommonVmsm::CloseWith(ResultCode result) const {
  if (CDev* dev = Dev()) dev->Close();
  return result;
}

// ---- memory switches ----

bool CCommonVmsm::SwitchCharsFromReply(const std::uint8_t* reply, int got, std::uint8_t chars[8]) {
  // A short reply would leave zero bytes in c1..c8 that decode as settings
  // and go back to the printer on the next write: all eleven bytes must come.
  if (got != 11 || reply[0] != 0x37 || reply[1] != 0x21 || reply[10] != 0x00) return false;
  std::memcpy(chars, reply + 2, 8);
  return true;
}

CCommonVmsm::Bytes CCommonVmsm::SwitchCommand(int number, const std::uint8_t chars[8]) {
  // Sized at once: GCC 12 takes an insert into the seven-byte head for an
  // overflow when it optimises (a false -Warray-bounds).
  const std::uint8_t head[] = {0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, static_cast<std::uint8_t>(number)};
  Bytes cmd(sizeof head + 8);
  std::copy(head, head + sizeof head, cmd.begin());
  std::copy(chars, chars + 8, cmd.begin() + sizeof head);
  return cmd;
}

// One write of the whole command (the older build sends it in two pieces).
ResultCode CCommonVmsm::WriteSwitchChars(std::uint8_t number, const std::uint8_t chars[8]) {
  const Bytes cmd = SwitchCommand(number, chars);
  CDevLink link(Dev());
  return link.Send(cmd.data(), static_cast<int>(cmd.size()), {});
}

ResultCode CCommonVmsm::ReadSwitch(int n) {
  CDevLink link(Dev());
  std::uint8_t chars[8];
  const ResultCode result = vmsm::ReadSwitchChars(link, n, chars);
  if (result == ResultDone) DecodeSwitch(n, chars);
  return result;
}

ResultCode CCommonVmsm::WriteSwitch(int n) {
  std::uint8_t chars[8];
  EncodeSwitch(n, chars);
  return WriteSwitchChars(static_cast<std::uint8_t>(n), chars);
}

ResultCode CCommonVmsm::ReadRadioInterface() {
  CDevLink link(Dev());
  return vmsm::ReadRadioInterface(link, *this);
}

ResultCode CCommonVmsm::WriteRadioInterface() {
  if (m_util == nullptr || m_util->m_firmwareClass == FirmwareUnknown) return ResultNotAcceptable;
  std::uint8_t chars[8];
  EncodeRadioInterface(m_radioMode, chars);
  return WriteSwitchChars(80, chars);
}

// ---- serial conditions and tear-off position ----

ResultCode CCommonVmsm::ReadSerialCondition(int a) {
  CDevLink link(Dev());
  return vmsm::ReadSerialCondition(link, *this, a);
}

bool CCommonVmsm::TakeSerialCondition(int a, const std::uint8_t* reply, int got) {
  const std::uint8_t header[] = {0x37, 0x33, static_cast<std::uint8_t>('0' + a), 0x1F};
  // The value must be there and end with its NUL (a reply cut off by the
  // time-out would otherwise read as 0).
  if (got < 6 || std::memcmp(reply, header, 4) != 0 || reply[got - 1] != 0x00) return false;
  switch (a) {
    case 1:
      m_baud = LeadingNumber(reply + 4, got - 4);
      break;
    case 2:
      m_parity = reply[4] - '0';
      break;
    case 3:
      m_flowControl = reply[4] - '0';
      break;
    case 4:
      m_dataBits = reply[4] - '0';
      break;
    default:
      break;
  }
  return true;
}

CCommonVmsm::Bytes CCommonVmsm::SerialConditionCommand(int a) const {
  XStringA value;
  switch (a) {
    case 1:
      value.Format("%d", m_baud);
      break;
    case 2:
      value += static_cast<char>('0' + m_parity);
      break;
    case 3:
      value += static_cast<char>('0' + m_flowControl);
      break;
    case 4:
      value += static_cast<char>('0' + m_dataBits);
      break;
    default:
      return {};
  }
  Bytes cmd = {
      0x1D, 0x28, 0x45, static_cast<std::uint8_t>(2 + value.GetLength()), 0x00, 0x0B, static_cast<std::uint8_t>(a)};
  cmd.insert(cmd.end(), value.c_str(), value.c_str() + value.GetLength());
  return cmd;
}

// One write of the whole command with the rate in full (the older build
// sends the value apart and knows only its list of rates).
ResultCode CCommonVmsm::WriteSerialCondition(int a) {
  const Bytes cmd = SerialConditionCommand(a);
  if (cmd.empty()) return ResultNotAcceptable;
  CDevLink link(Dev());
  return link.Send(cmd.data(), static_cast<int>(cmd.size()), {});
}

ResultCode CCommonVmsm::ReadTearOff() {
  CDevLink link(Dev());
  return vmsm::ReadTearOff(link, *this);
}

bool CCommonVmsm::TakeTearOff(const std::uint8_t* reply, int got) {
  const std::uint8_t header[] = {0x37, 0x35, 0x30, 0x1F};
  if (got != 7 || std::memcmp(reply, header, 4) != 0) return false;
  m_tearOff = reply[4] + 256 * reply[5];
  return true;
}

CCommonVmsm::Bytes CCommonVmsm::TearOffCommand() const {
  return {0x1D,
          0x28,
          0x45,
          0x04,
          0x00,
          0x20,
          0x00,
          static_cast<std::uint8_t>(m_tearOff & 0xFF),
          static_cast<std::uint8_t>((m_tearOff >> 8) & 0xFF)};
}

ResultCode CCommonVmsm::WriteTearOff() {
  CDevLink link(Dev());
  return vmsm::WriteTearOff(link, *this);
}

// ---- track sentinel codes ----

ResultCode CCommonVmsm::ReadTrackCodes(int track) {
  CDevLink link(Dev());
  return vmsm::ReadTrackCodes(link, *this, track);
}

bool CCommonVmsm::TakeTrackCodes(int track, const std::uint8_t* reply, int got) {
  if (track < 1 || track > 3) return false;
  std::uint8_t start[kTrackCodeArea] = {};
  std::uint8_t end[kTrackCodeArea] = {};
  int startCount = 0;
  int endCount = 0;
  // Only a reply that ended with its NUL is whole.
  if (got < 1 || reply[got - 1] != 0x00 ||
      !CMobileConfig::ParseTrackCodes(track, reply, got, start, startCount, end, endCount, kTrackCodeArea)) {
    return false;
  }
  m_trackStart[track - 1] = XStringA(reinterpret_cast<const char*>(start), startCount);
  m_trackEnd[track - 1] = XStringA(reinterpret_cast<const char*>(end), endCount);
  return true;
}

CCommonVmsm::Bytes CCommonVmsm::TrackCodeCommand(int track, bool end) const {
  if (track < 1 || track > 3) return {};
  const XStringA& code = end ? m_trackEnd[track - 1] : m_trackStart[track - 1];
  Bytes cmd = {0x08,
               0x4D,
               0x53,
               static_cast<std::uint8_t>(2 + code.GetLength()),
               0x00,
               static_cast<std::uint8_t>(end ? 0x33 : 0x32),
               static_cast<std::uint8_t>('0' + track)};
  cmd.insert(cmd.end(), code.c_str(), code.c_str() + code.GetLength());
  return cmd;
}

ResultCode CCommonVmsm::WriteTrackCodes(int track) {
  CDevLink link(Dev());
  return vmsm::WriteTrackCodes(link, *this, track);
}

// ---- Bluetooth values ----

CCommonVmsm::Bytes CCommonVmsm::BluetoothRequest(char item) {
  CMobileConfig builder;
  switch (item) {
    case 'c':
      builder.RequestBtConnectionMode();
      break;
    case 'd':
      builder.RequestBtDeviceName();
      break;
    case 'k':
      builder.RequestBtPinCode();
      break;
    case 's':
      builder.RequestBtSecurity();
      break;
    default:
      return {};
  }
  return Bytes(builder.GetBytes(), builder.GetBytes() + builder.GetLength());
}

ResultCode CCommonVmsm::ReadBluetooth(char item) {
  CDevLink link(Dev());
  return vmsm::ReadBluetooth(link, *this, item);
}

bool CCommonVmsm::TakeBluetooth(std::uint8_t* reply, int got) {
  bool taken = got >= 4 && reply[0] == 0x37 && reply[1] == 0x42 && reply[got - 1] == 0x00;
  if (taken && (reply[2] == 'c' || reply[2] == 's') && got < 5) taken = false;
  if (taken) {
    switch (reply[2]) {
      case 'c':
        m_btConnectionMode = reply[3] - '1';
        break;
      case 'd':
        m_btName = TextFrom(reply, got, 3);
        break;
      case 'k':
        m_btPin = TextFrom(reply, got, 3);
        break;
      case 's':
        m_btSecurity = reply[3] - '0';
        break;
      default:
        taken = false;
        break;
    }
  }
  if (got > 0) platform::SecureZero(reply, static_cast<std::size_t>(got));
  return taken;
}

CCommonVmsm::Bytes CCommonVmsm::BluetoothCommand(SecretRange* pin) const {
  CMobileConfig builder;
  builder.SetBluetoothInfo(m_btName, m_btPin, m_btSecurity, m_btConnectionMode + 1);
  if (pin != nullptr) *pin = SecretRange{builder.PinOffset(), builder.PinLength()};
  return Bytes(builder.GetBytes(), builder.GetBytes() + builder.GetLength());
}

CCommonVmsm::Bytes CCommonVmsm::EnterModeCommand() {
  return Bytes(kEnterMode, kEnterMode + sizeof kEnterMode);
}

CCommonVmsm::Bytes CCommonVmsm::LeaveModeCommand() {
  return Bytes(kLeaveMode, kLeaveMode + sizeof kLeaveMode);
}

ResultCode CCommonVmsm::WriteBluetooth() {
  if (Dev() == nullptr) return ResultNotOpen;
  CDevLink link(Dev());
  return vmsm::WriteBluetooth(link, *this);
}

// ---- statistics ----

ResultCode CCommonVmsm::ReadStatistic(char x, char y) {
  CDev* dev = Dev();
  if (dev == nullptr) return ResultNotOpen;
  std::uint8_t cmd[8] = {
      0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
  const int cmdLen = y != 0 ? 8 : 7;
  const std::uint8_t header[] = {0x5F};
  std::uint8_t reply[12] = {};
  const int got = dev->TransactExpect(cmd, cmdLen, kStatisticTimeoutMs, header, 1, kNul, 1, 12, reply, sizeof reply);
  // A printer without statistics stays usable: these failures keep the connection.
  if (got == 0) return ResultNoReply;
  if (reply[0] != 0x5F || reply[11] != 0x00) return ResultWrongReply;
  const long long counter = StatisticCounter(reply);
  if (x == 'f' && y == 0)
    m_statMotor = counter;
  else if (x == 'h' && y == 0)
    m_statHead = counter;
  else if (x == 'c' && y == 0)
    m_statCover = counter;
  else if (x == 'm' && y == 0)
    m_statMsr = counter;
  else if (x == 'b' && y == 'p')
    m_statPowerButton = counter;
  else if (x == 'b' && y == 'f')
    m_statFeedButton = counter;
  return ResultDone;
}

// ---- setting mode and factory state ----

// The command goes out twice: written on its own, then once more as the
// question the acknowledgement answers (the older build asks once).
ResultCode CCommonVmsm::EnterSettingMode() {
  if (Dev() == nullptr) return ResultNotOpen;
  CDevLink link(Dev());
  const ResultCode result = link.Send(kEnterMode, sizeof kEnterMode, {});
  if (result != ResultDone) return result;
  return vmsm::AskSettingMode(link);
}

ResultCode CCommonVmsm::LeaveSettingMode() {
  CDevLink link(Dev());
  return vmsm::LeaveSettingMode(link);
}

ResultCode CCommonVmsm::RestoreFactory() {
  CDev* dev = Dev();
  if (dev == nullptr) return ResultNotOpen;
  const XStringA pin = FactoryPin(kVelmaraKey);
  // The PIN in the block is kept out of the binary write dump.
  CTRVData block;
  int pinOffset = -1;
  BuildFactoryBlock(m_util->m_model, pin, block, &pinOffset);
  const std::uint8_t header[] = {0x37};
  std::uint8_t reply[3] = {};
  const int got = dev->Transact(block.GetLength() ? block.GetData() : nullptr, block.GetLength(), kReplyTimeoutMs,
                                header, 1, kNul, 1, reply, sizeof reply, SecretRange{pinOffset, pin.GetLength()});
  if (got == 0) return CloseWith(ResultNoReply);
  if (!vmsm::IsSettingModeAck(reply, got)) return CloseWith(ResultWrongReply);
  return ResultDone;
}
