#pragma once
#include <cstdint>
#include <vector>

#include "foundation/SecretRange.h"
#include "foundation/TRVQueue.h"
#include "foundation/XString.h"
#include "link/ResultCodes.h"

class CCommonUtil;
class CDev;

// The memory switch engine: one record of the printer's stored settings,
// every single settings exchange with the printer, and the record's copy in
// the settings store. It borrows the identification service's connection
// (set m_util before use). Operations run on the caller's thread, block for
// at most their time-out (3000 ms, 2000 ms for statistics) and return the
// result codes of ResultCodes.h; on the failures stated per operation they
// close the connection first. The exchanges the older build sends alike are
// the shared ones of VmsmExchanges.h.
class CCommonVmsm {
 public:
  static constexpr int kReplyTimeoutMs = 3000;
  static constexpr int kStatisticTimeoutMs = 2000;
  static constexpr int kTrackCodeArea = 16;  // bytes per code, terminator included
  // Settings store value holding the PIN of the factory Bluetooth values.
  static constexpr const char* kFactoryPinValue = "FactoryBtPin";
  static constexpr const char* kFactoryPinDefault = "5183";

  CCommonVmsm() = default;
  virtual ~CCommonVmsm() = default;
  CCommonVmsm(const CCommonVmsm&) = default;
  CCommonVmsm& operator=(const CCommonVmsm&) = default;

  [[nodiscard]] ResultCode ReadSwitch(int n);
  [[nodiscard]] ResultCode WriteSwitch(int n);
  [[nodiscard]] ResultCode ReadSerialCondition(int a);
  [[nodiscard]] ResultCode WriteSerialCondition(int a);
  [[nodiscard]] ResultCode ReadTearOff();
  [[nodiscard]] ResultCode WriteTearOff();
  [[nodiscard]] ResultCode ReadTrackCodes(int track);
  [[nodiscard]] ResultCode WriteTrackCodes(int track);
  [[nodiscard]] ResultCode ReadBluetooth(char item);
  [[nodiscard]] ResultCode WriteBluetooth();
  [[nodiscard]] ResultCode ReadRadioInterface();
  [[nodiscard]] ResultCode WriteRadioInterface();
  [[nodiscard]] ResultCode ReadStatistic(char x, char y);
  [[nodiscard]] ResultCode EnterSettingMode();
  [[nodiscard]] ResultCode LeaveSettingMode();
  [[nodiscard]] ResultCode RestoreFactory();
  // Read and write the record's copy under key: no printer traffic and no
  // result code. LoadSettings gives 1 always (a value that cannot be read
  // takes its default). SaveSettings writes every value in one write of the
  // store: 1, or 0 when the store could not be written (busy past its wait,
  // read-only, full), which then keeps the values it had.
  int LoadSettings(const char* key);
  [[nodiscard]] int SaveSettings(const char* key);
  // Sets the six counters and the statistics-supported flag back to 0, as a
  // read run does before it asks the printer.
  void ClearStatistics();

  // The bytes each write operation sends, built from the record; the write
  // operations send exactly these, and a dry run lists them.
  using Bytes = std::vector<std::uint8_t>;
  static Bytes SwitchCommand(int number, const std::uint8_t chars[8]);
  static Bytes EnterModeCommand();
  static Bytes LeaveModeCommand();
  // Empty for a condition other than 1 to 4.
  Bytes SerialConditionCommand(int a) const;
  Bytes TearOffCommand() const;
  // The start (end false) or end code of track 1 to 3; empty for another track.
  Bytes TrackCodeCommand(int track, bool end) const;
  // pin, when given, receives where the PIN lies in the command.
  Bytes BluetoothCommand(SecretRange* pin = nullptr) const;

  // The request for Bluetooth value c, d, k or s; empty for another item.
  static Bytes BluetoothRequest(char item);

  // Reply readers: each checks that a whole reply came in its expected shape
  // and sets the record from it; false (record unchanged) otherwise. No
  // printer traffic and nothing closed, so an edition with another
  // connection reads its replies through them too.
  static bool SwitchCharsFromReply(const std::uint8_t* reply, int got, std::uint8_t chars[8]);
  bool TakeSerialCondition(int a, const std::uint8_t* reply, int got);
  bool TakeTearOff(const std::uint8_t* reply, int got);
  bool TakeTrackCodes(int track, const std::uint8_t* reply, int got);
  // Wipes the reply afterwards, taken or not: it may hold the PIN.
  bool TakeBluetooth(std::uint8_t* reply, int got);

  // Switch characters c1..c8 for a write of switch n from the record ("2"
  // leaves a position unchanged); eight "2" for a switch it does not know.
  void EncodeSwitch(int n, std::uint8_t chars[8]) const;
  // Sets the record's fields from switch n's characters c1..c8.
  void DecodeSwitch(int n, const std::uint8_t chars[8]);
  static int DecodeRadioInterface(const std::uint8_t chars[8]);
  static void EncodeRadioInterface(int mode, std::uint8_t chars[8]);
  // Counter of a statistic reply (12 bytes: 5F, ten digits, 00).
  static long long StatisticCounter(const std::uint8_t* reply);
  // Appends the factory block of a model with the given PIN; false (nothing
  // appended) for a value that is no supported model. pinOffset, when given,
  // receives where the PIN starts in the block.
  static bool BuildFactoryBlock(int model, const XStringA& pin, CTRVData& block, int* pinOffset = nullptr);
  // The PIN for the factory block: from the settings store, else the default.
  static XStringA FactoryPin(const char* key);

  CCommonUtil* m_util = nullptr;
  int m_sentinel = 0;
  XStringA m_trackStart[3];
  XStringA m_trackEnd[3];
  int m_density = 0;
  int m_speed = 0;
  int m_codePage = 0;
  int m_service = 0;
  int m_font = 0;
  int m_beepPaper = 0;
  int m_beepLowBat = 0;
  int m_charMode = 0;
  int m_timeOff = 0;
  int m_timeSave = 0;
  int m_tearOff = 0;
  int m_msr = 0;
  int m_baud = 0;
  int m_dataBits = 0;
  int m_parity = 0;
  int m_flowControl = 0;
  int m_btSecurity = 0;
  int m_btConnectionMode = 0;
  XStringA m_btPin;
  XStringA m_btName;
  int m_btUnchanged = 0;
  int m_bleMode = 0;
  int m_radioMode = 0;
  long long m_statMotor = 0;
  long long m_statHead = 0;
  long long m_statCover = 0;
  long long m_statPowerButton = 0;
  long long m_statFeedButton = 0;
  long long m_statMsr = 0;
  int m_statSupported = 0;

 private:
  CDev* Dev() const;
  ResultCode CloseWith(ResultCode result) const;
  [[nodiscard]] ResultCode WriteSwitchChars(std::uint8_t number, const std::uint8_t chars[8]);
};
