#pragma once
#include <cstdint>

#include "foundation/XString.h"
#include "link/Dev.h"
#include "link/Models.h"
#include "link/ResultCodes.h"

// Query kinds of CCommonUtil::CheckPrinter.
enum CheckKind : int {
  CheckModelName = 1,
  CheckFirmwareVersion = 2,
  CheckMakerName = 4,
};

// The printer identification service: owns the device connection that the
// tools borrow, identifies the printer (model, firmware, maker) and keeps the
// answers and the model-dependent values. Runs on the caller's thread; every
// query blocks for at most kQueryTimeoutMs (plus 300 ms on Bluetooth).
class CCommonUtil {
 public:
  static constexpr int kQueryTimeoutMs = 1500;
  static constexpr int kBluetoothSettleMs = 300;

  CCommonUtil();
  virtual ~CCommonUtil() = default;
  CCommonUtil(const CCommonUtil&) = delete;
  CCommonUtil& operator=(const CCommonUtil&) = delete;

  // Copies the pending settings into the connection.
  void ApplySettings();
  // kind 1 model, 2 firmware version, 4 maker; a result code. 107 and 301
  // come back with the connection closed.
  [[nodiscard]] ResultCode CheckPrinter(int kind);
  ModelId CheckModel(const XStringA& reply) const;
  int ClassifyFirmware(const XStringA& text) const;

  int MaxImageWidth() const { return ModelInfoOf(m_model).maxImageWidth; }
  int MaxTearOffPosition() const { return ModelInfoOf(m_model).maxTearOffPosition; }
  int MaxPrintSpeed() const { return ModelInfoOf(m_model).maxPrintSpeed; }
  bool HasSerialInterface() const { return ModelInfoOf(m_model).hasSerialInterface; }

  CDev& Dev() { return m_dev; }

  XStringA m_modelName;
  ModelId m_model = ModelInitial;
  CDev m_dev;
  XStringA m_firmwareVersion;
  int m_firmwareClass = FirmwareUnknown;
  XStringA m_settingsText;
  // Handed over by the main window before each tool; the connection starts
  // with the same values.
  ConnectionSettings m_pendingSettings{.port = "COM1:", .flowControl = 1};
  // Reader-mode byte stored with the printer settings; nothing sets it.
  std::uint8_t m_msrMode = 0;

  static const char* const kMakerName;  // "TROVANE"
};
