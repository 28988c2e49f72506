#pragma once
#include <cstdint>
#include <functional>

#include "foundation/SecretRange.h"
#include "link/ResultCodes.h"

class CCommonVmsm;

// The settings exchanges that both editions send with the same bytes and
// read the same way, each once, over the connection an edition lends them.
// The record (CCommonVmsm) builds the commands and reads the replies; these
// functions ask, write and say how it went. Each returns a result code and
// closes the connection where it gives up, as stated. They run on the
// caller's thread and block for as long as the connection's waits allow.
namespace vmsm {

// How a settings reply is told apart: the bytes it begins with and, for a
// reply of fixed size, its length.
struct ReplyForm {
  const std::uint8_t* header = nullptr;
  int headerLen = 0;
  // Bytes of a whole reply when it always has this size; -1 when it ends
  // with its 00 wherever that falls.
  int length = -1;
  // The value may hold 00 and 1F bytes: only the length ends the reply.
  bool lengthEndsIt = false;
};

// The connection an edition talks through. The main program collects a reply
// from the port's input until its header and 00 (or its length) within
// 3000 ms; the older build sleeps after the command and then reads in short
// steps until the length or a read ending with 00.
class Link {
 public:
  virtual ~Link() = default;
  // Sends cmd and collects the reply into area (zero-filled by the caller).
  // ResultDone with got set to the bytes placed (0 when none came; -1 when
  // the command could not be written whole and the edition leaves that to
  // the reply check, which the zero-filled area fails); any other result
  // ends the question (the connection closed where the edition closes it).
  [[nodiscard]] virtual ResultCode Ask(const std::uint8_t* cmd, int cmdLen, const ReplyForm& form, std::uint8_t* area,
                                       int areaSize, int& got) = 0;
  // Writes bytes whole: ResultDone; ResultWriteIncomplete (connection
  // closed) when they were not, or the edition's result when there is no
  // connection to write to. The bytes at secret (a PIN) are kept out of any
  // dump of written bytes.
  [[nodiscard]] virtual ResultCode Send(const std::uint8_t* bytes, int len, SecretRange secret) = 0;
  virtual void Close() = 0;
};

// Takes a reply of got bytes (and may wipe it); false when it is not the
// expected one.
using TakeReply = std::function<bool(std::uint8_t* reply, int got)>;

inline constexpr int kTearOffSettleMs = 500;

// Asks and hands the reply to take: ResultNoReply when no byte came and
// ResultWrongReply when take refuses it, both closing the connection.
[[nodiscard]] ResultCode AskAndTake(Link& link, const std::uint8_t* cmd, int cmdLen, const ReplyForm& form,
                                    std::uint8_t* area, int areaSize, const TakeReply& take);

// Memory switch n's characters c1..c8 (a reply of exactly eleven bytes).
[[nodiscard]] ResultCode ReadSwitchChars(Link& link, int number, std::uint8_t chars[8]);
// The radio interface mode from switch 80.
[[nodiscard]] ResultCode ReadRadioInterface(Link& link, CCommonVmsm& record);
// Serial condition a (1 to 4).
[[nodiscard]] ResultCode ReadSerialCondition(Link& link, CCommonVmsm& record, int a);
// The tear-off position; a complete write is followed by a 500 ms pause,
// which the printer needs before the next command.
[[nodiscard]] ResultCode ReadTearOff(Link& link, CCommonVmsm& record);
[[nodiscard]] ResultCode WriteTearOff(Link& link, const CCommonVmsm& record);
// Track t's start and end codes; ResultNotAcceptable for a track outside 1
// to 3, nothing sent. The write sends the start code, then the end code.
[[nodiscard]] ResultCode ReadTrackCodes(Link& link, CCommonVmsm& record, int track);
[[nodiscard]] ResultCode WriteTrackCodes(Link& link, const CCommonVmsm& record, int track);
// Bluetooth value c, d, k or s; another item closes the connection and gives
// ResultUnknownRequest, nothing sent. The write sends the four values in one
// command and wipes it once sent (it holds the PIN).
[[nodiscard]] ResultCode ReadBluetooth(Link& link, CCommonVmsm& record, char item);
[[nodiscard]] ResultCode WriteBluetooth(Link& link, const CCommonVmsm& record);
// Asks for the user setting mode and checks its acknowledgement.
[[nodiscard]] ResultCode AskSettingMode(Link& link);
[[nodiscard]] ResultCode LeaveSettingMode(Link& link);

// The acknowledgement of the setting mode and of a factory block: exactly
// 37 20 00.
bool IsSettingModeAck(const std::uint8_t* reply, int got);

}  // namespace vmsm
