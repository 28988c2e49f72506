#pragma once
#include <cstdint>

#include "classic/ClassicUtil.h"
#include "link/ResultCodes.h"
#include "settings/CommonVmsm.h"

// The older build's settings exchanges: the record, its switch codec, the
// factory block and the settings store copy are the main program's
// (CCommonVmsm), and so are the exchanges it sends alike (VmsmExchanges.h),
// here over the older build's connection with its own reply loop. Its own
// are the two-piece switch and serial-condition writes, the single setting
// mode question, the switch 7 and switch 3 reading and the factory block's
// wait. Each operation returns a result code and closes the connection when
// it gives up. Runs on the caller's thread.
class CClassicVmsm {
 public:
  static constexpr int kReplySettleMs = 150;
  static constexpr int kReplyLimitMs = 2000;
  static constexpr int kSwitchPieceGapMs = 500;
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
  [[nodiscard]] ResultCode WriteSwitchChars(std::uint8_t number, const std::uint8_t chars[8]);

  CCommonVmsm& m_record;
  CClassicUtil& m_util;
};
