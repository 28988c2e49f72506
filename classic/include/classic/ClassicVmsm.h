#pragma once
#include <cstdint>
#include <functional>

#include "classic/ClassicUtil.h"
#include "link/ResultCodes.h"
#include "settings/CommonVmsm.h"

// The older build's settings exchanges: the record, its switch codec, the
// factory block and the settings store copy are the main program's
// (CCommonVmsm); the exchanges go over the older build's connection with its
// own reply loop, two-piece switch writes and two-piece serial-condition
// writes. Each operation returns a result code and closes the connection
// when it gives up. Runs on the caller's thread.
class CClassicVmsm {
 public:
  static constexpr int kReplySettleMs = 150;
  static constexpr int kReplyLimitMs = 2000;
  static constexpr int kSwitchPieceGapMs = 500;
  static constexpr int kTearOffSettleMs = 500;
  static constexpr int kFactorySettleMs = 300;
  static constexpr int kFactoryAckLimitMs = 5000;

  CClassicVmsm(CCommonVmsm& record, CClassicUtil& util) : m_record(record), m_util(util) {}

  [[nodiscard]] ResultCode ReadSwitch(int n);   // switch 3 is read and not stored
  [[nodiscard]] ResultCode WriteSwitch(int n);  // switch 3: eight "2"
  [[nodiscard]] ResultCode ReadSerialCondition(int a);
  [[nodiscard]] ResultCode WriteSerialCondition(int a);
  [[nodiscard]] ResultCode ReadTearOff();
  [[nodiscard]] ResultCode WriteTearOff();
  [[nodiscard]] ResultCode ReadTrackCodes(int track);
  [[nodiscard]] ResultCode WriteTrackCodes(int track);
  [[nodiscard]] ResultCode ReadRadioInterface();
  [[nodiscard]] ResultCode ReadBluetooth(char item);
  [[nodiscard]] ResultCode WriteBluetooth();
  [[nodiscard]] ResultCode EnterSettingMode();
  [[nodiscard]] ResultCode LeaveSettingMode();
  [[nodiscard]] ResultCode RestoreFactory();

  // The baud rate digits a serial-condition write sends for a rate.
  static const char* BaudDigits(int baud);
  // The card reader trigger of a switch 7 value: with a reader mode byte
  // above "8" the high four bits less one, else the low four bits.
  static int DecodeReaderTrigger(int switchValue, std::uint8_t readerMode);

  CCommonVmsm& Record() { return m_record; }
  CClassicUtil& Util() { return m_util; }

 private:
  // Takes a reply of got bytes into the record (and may wipe it); false when
  // it is not the expected one.
  using TakeReply = std::function<bool(std::uint8_t* reply, int got)>;

  // Writes cmd, sleeps settleMs, then reads until expectedLen bytes (or, with
  // expectedLen < 0, a read ending with 00) or limitMs. Bytes read, -1 when
  // the command could not be written whole.
  int Exchange(const std::uint8_t* cmd, int cmdLen, std::uint8_t* reply, int replySize, int expectedLen,
               int settleMs = kReplySettleMs, int limitMs = kReplyLimitMs);
  // One question: ResultNotOpen when the connection is not open, else
  // Exchange and take; gives up with ResultWriteIncomplete for a short
  // write, ResultNoReply when nothing came and ResultWrongReply for a reply
  // take refuses, closing the connection.
  [[nodiscard]] ResultCode Ask(const std::uint8_t* cmd, int cmdLen, std::uint8_t* reply, int replySize, int expectedLen,
                               const TakeReply& take);
  [[nodiscard]] ResultCode WriteAll(const std::uint8_t* bytes, int len);
  [[nodiscard]] ResultCode ReadSwitchChars(std::uint8_t number, std::uint8_t chars[8]);
  [[nodiscard]] ResultCode WriteSwitchChars(std::uint8_t number, const std::uint8_t chars[8]);
  ResultCode CloseWith(ResultCode result);

  CCommonVmsm& m_record;
  CClassicUtil& m_util;
};
