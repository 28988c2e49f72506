/*
 * Runs single request-and-reply or send-only exchanges with the printer over a Link, moving values
 * between the wire and a CCommonVmsm record. Reads go through AskAndTake, which sends a command
 * and waits for a reply matching a ReplyForm header. It then hands the bytes to a callback that
 * parses them into the record or refuses them. Writes build their bytes from the record and send
 * them without awaiting a reply. A missing or refused reply closes the link.
 */
#include "settings/VmsmExchanges.h"

#include <cstring>

#include "platform/Clock.h"
#include "platform/SecureWipe.h"
#include "settings/CommonVmsm.h"
#include "settings/MobileConfig.h"

namespace vmsm {

namespace {

constexpr std::uint8_t kAck[] = {0x37, 0x20, 0x00};

// The switch reply's characters are "0" and "1": its only 00 is its last
// byte. The tear-off value is two raw bytes that may be 00 or 1F.
constexpr std::uint8_t kSwitchHeader[] = {0x37, 0x21};
constexpr ReplyForm kSwitchReply{kSwitchHeader, 2, 11};
constexpr std::uint8_t kTearOffHeader[] = {0x37, 0x35, 0x30, 0x1F};
constexpr ReplyForm kTearOffReply{kTearOffHeader, 4, 7, true};
constexpr std::uint8_t kTrackHeader[] = {0x37, 0x81};
constexpr ReplyForm kTrackReply{kTrackHeader, 2};
constexpr std::uint8_t kBluetoothHeader[] = {0x37, 0x42};
constexpr ReplyForm kBluetoothReply{kBluetoothHeader, 2};
constexpr std::uint8_t kModeHeader[] = {0x37};
constexpr ReplyForm kModeReply{kModeHeader, 1, 3};

ResultCode SendBytes(Link& link, const CCommonVmsm::Bytes& bytes) {
  return link.Send(bytes.data(), static_cast<int>(bytes.size()), {});
}

}  // namespace

ResultCode AskAndTake(Link& link, const std::uint8_t* cmd, int cmdLen, const ReplyForm& form, std::uint8_t* area,
                      int areaSize, const TakeReply& take) {
  int got = 0;
  const ResultCode asked = link.Ask(cmd, cmdLen, form, area, areaSize, got);
  // A failed Ask returns its own code and leaves the link open; only the two cases below close it.
  if (asked != ResultDone) return asked;
  if (got == 0) {
    link.Close();
    return ResultNoReply;
  }
  // take parses in place and returns false to refuse the reply, which is reported as
  // ResultWrongReply.
  if (!take(area, got)) {
    link.Close();
    return ResultWrongReply;
  }
  return ResultDone;
}

bool IsSettingModeAck(const std::uint8_t* reply, int got) {
  return got == sizeof kAck && std::memcmp(reply, kAck, sizeof kAck) == 0;
}

// ---- memory switches ----

ResultCode ReadSwitchChars(Link& link, int number, std::uint8_t chars[8]) {
  CMobileConfig builder;
  builder.RequestMemorySwitch(static_cast<std::uint8_t>(number));
  std::uint8_t reply[11] = {};
  return AskAndTake(link, builder.GetBytes(), builder.GetLength(), kSwitchReply, reply, sizeof reply,
                    [chars](std::uint8_t* r, int got) { return CCommonVmsm::SwitchCharsFromReply(r, got, chars); });
}

ResultCode ReadRadioInterface(Link& link, CCommonVmsm& record) {
  std::uint8_t chars[8];
  const ResultCode result = ReadSwitchChars(link, 80, chars);
  // The record changes only on success; otherwise m_radioMode keeps its old value.
  if (result == ResultDone) record.m_radioMode = CCommonVmsm::DecodeRadioInterface(chars);
  return result;
}

// ---- serial conditions and tear-off position ----

ResultCode ReadSerialCondition(Link& link, CCommonVmsm& record, int a) {
  const auto arg = static_cast<std::uint8_t>(a);
  const std::uint8_t cmd[] = {0x1D, 0x28, 0x45, 0x02, 0x00, 0x0C, arg};
  // The header expects the digit that was requested: a = 2 expects 37 33 '2' 1F.
  const std::uint8_t header[] = {0x37, 0x33, static_cast<std::uint8_t>('0' + a), 0x1F};
  std::uint8_t reply[20] = {};
  return AskAndTake(link, cmd, sizeof cmd, ReplyForm{header, 4}, reply, sizeof reply,
                    [&record, a](std::uint8_t* r, int got) { return record.TakeSerialCondition(a, r, got); });
}

ResultCode ReadTearOff(Link& link, CCommonVmsm& record) {
  const std::uint8_t cmd[] = {0x1D, 0x28, 0x45, 0x02, 0x00, 0x21, 0x00};
  std::uint8_t reply[7] = {};
  return AskAndTake(link, cmd, sizeof cmd, kTearOffReply, reply, sizeof reply,
                    [&record](std::uint8_t* r, int got) { return record.TakeTearOff(r, got); });
}

ResultCode WriteTearOff(Link& link, const CCommonVmsm& record) {
  const ResultCode result = SendBytes(link, record.TearOffCommand());
  // The pause follows only a successful send.
  if (result == ResultDone) platform::SleepMs(kTearOffSettleMs);
  return result;
}

// ---- track sentinel codes ----

ResultCode ReadTrackCodes(Link& link, CCommonVmsm& record, int track) {
  // Tracks outside 1..3 are refused before anything is sent, and the link stays open.
  if (track < 1 || track > 3) return ResultNotAcceptable;
  CMobileConfig builder;
  builder.RequestTrackCodes(track);
  std::uint8_t reply[64] = {};
  return AskAndTake(link, builder.GetBytes(), builder.GetLength(), kTrackReply, reply, sizeof reply,
                    [&record, track](std::uint8_t* r, int got) { return record.TakeTrackCodes(track, r, got); });
}

ResultCode WriteTrackCodes(Link& link, const CCommonVmsm& record, int track) {
  if (track < 1 || track > 3) return ResultNotAcceptable;
  // Start code first, then end code; if the start send fails, the loop returns at once and no end
  // code is sent.
  for (const bool end : {false, true}) {
    const ResultCode result = SendBytes(link, record.TrackCodeCommand(track, end));
    if (result != ResultDone) return result;
  }
  return ResultDone;
}

// ---- Bluetooth values ----

ResultCode ReadBluetooth(Link& link, CCommonVmsm& record, char item) {
  const CCommonVmsm::Bytes request = CCommonVmsm::BluetoothRequest(item);
  // An item BluetoothRequest does not know closes the link, and nothing is sent.
  if (request.empty()) {
    link.Close();
    return ResultUnknownRequest;
  }
  std::uint8_t reply[64] = {};
  return AskAndTake(link, request.data(), static_cast<int>(request.size()), kBluetoothReply, reply, sizeof reply,
                    [&record](std::uint8_t* r, int got) { return record.TakeBluetooth(r, got); });
}

ResultCode WriteBluetooth(Link& link, const CCommonVmsm& record) {
  SecretRange pin;
  // pin receives where the PIN lies in cmd, so Send is told which bytes are the PIN.
  CCommonVmsm::Bytes cmd = record.BluetoothCommand(&pin);
  const ResultCode result = link.Send(cmd.data(), static_cast<int>(cmd.size()), pin);
  // The command is wiped whatever Send returned, so the PIN does not stay in this buffer.
  platform::SecureZero(cmd.data(), cmd.size());
  return result;
}

// ---- setting mode ----

ResultCode AskSettingMode(Link& link) {
  const CCommonVmsm::Bytes cmd = CCommonVmsm::EnterModeCommand();
  std::uint8_t reply[3] = {};
  // The reply must equal kAck exactly; anything else closes the link as ResultWrongReply.
  return AskAndTake(link, cmd.data(), static_cast<int>(cmd.size()), kModeReply, reply, sizeof reply, IsSettingModeAck);
}

ResultCode LeaveSettingMode(Link& link) {
  // Sent without waiting for any reply.
  return SendBytes(link, CCommonVmsm::LeaveModeCommand());
}

}  // namespace vmsm
