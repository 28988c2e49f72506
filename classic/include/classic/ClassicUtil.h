#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "classic/ClassicDev.h"
#include "foundation/XString.h"
#include "link/CommonUtil.h"
#include "link/Models.h"
#include "link/ResultCodes.h"

// The older build's identification service: owns the connection the tools
// borrow and recognises only MX-Elm, by the printer information, model,
// firmware, reader mode and maker replies. Every step writes a 3-byte
// command and collects its reply with repeated reads; a step that gives up
// closes the connection first. Runs on the caller's thread; a silent
// printer keeps a step asking for many seconds, so m_goOn is asked between
// reads that brought nothing.
class CClassicUtil {
 public:
  static constexpr int kEmptyReadsBeforeResend = 3;
  static constexpr int kMaxSends = 10;
  static constexpr int kInformationSettleMs = 100;
  static constexpr int kFirmwareCollectMs = 3000;
  static constexpr int kReaderModeSettleMs = 200;
  static constexpr int kReaderModeRetryMs = 500;
  static constexpr int kReaderModeAttempts = 10;
  static constexpr int kReaderModeReplyBytes = 4;
  // Longest reply text kept; the rest of a longer one is read and dropped.
  static constexpr int kMaxReplyBytes = 1024;

  CClassicUtil();
  virtual ~CClassicUtil() = default;
  CClassicUtil(const CClassicUtil&) = delete;
  CClassicUtil& operator=(const CClassicUtil&) = delete;

  // Copies the pending settings into the connection.
  void ApplySettings();

  // The tools' two questions: CheckModelName reads the printer information
  // and checks the model, CheckFirmwareVersion reads the firmware, the
  // reader mode and checks the maker. Other kinds: ResultUnknownRequest.
  [[nodiscard]] ResultCode CheckPrinter(int kind);

  // The steps one by one (101 when the connection is not open).
  [[nodiscard]] ResultCode ReadInformation();  // always 0 once open
  [[nodiscard]] ResultCode CheckModel();       // 0, 107, 301
  [[nodiscard]] ResultCode ReadFirmware();     // 0, 301
  [[nodiscard]] ResultCode ReadReaderMode();   // 0, 109, 301
  [[nodiscard]] ResultCode CheckMaker();       // 0, 107, 301

  // "_" followed by "MX" + any character + "Elm" within the first 15 characters.
  static bool IsElmModelReply(std::string_view reply);
  // An underscore followed by "TROVANE", and exactly seven characters after the first byte.
  static bool IsMakerReply(std::string_view reply);

  CClassicDev& Dev() { return m_dev; }
  int MaxImageWidth() const { return ModelInfoOf(ModelElm).maxImageWidth; }

  CClassicDev m_dev;
  ConnectionSettings m_pendingSettings{.port = "COM1:", .flowControl = 1};
  ModelId m_model = ModelInitial;
  XStringA m_modelName;
  XStringA m_firmwareVersion;
  int m_firmwareClass = FirmwareUnknown;
  std::uint8_t m_readerMode = 0;
  // Asked after every read that brought nothing and between reader-mode
  // attempts: it may let a window paint and take a stop. False ends the
  // step as if no reply came (connection closed). Unset: the step goes on.
  std::function<bool()> m_goOn;

 private:
  bool GoOn() const { return !m_goOn || m_goOn(); }
  // Writes cmd (when send) and reads until a read ends with 00; after three
  // empty reads in a row the command is written again, at most kMaxSends
  // times in all. The bytes that came, 00 included; nothing when m_goOn
  // stopped it.
  std::vector<std::uint8_t> Collect(const std::uint8_t cmd[3], bool send);
  ResultCode CloseWith(ResultCode result);
};
