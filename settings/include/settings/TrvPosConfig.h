#pragma once
#include <initializer_list>

#include "settings/TRVDeviceConfig.h"

// The full settings command set of the maker's printers.
class CTrvPosConfig : public CTRVDeviceConfig {
 public:
  int RequestModelName() override;
  int RequestFirmwareVersion() override;
  int RequestMakerName() override;
  int RequestPrinterInfoE() override;
  XStringA GetText() override;
  int RequestTrack1Setting() override;
  int RequestTrack2Setting() override;
  int RequestTrack3Setting() override;
  int SetTrack1Setting(const XStringA& text, bool flag) override;
  int SetTrack2Setting(const XStringA& text, bool flag) override;
  int SetTrack3Setting(const XStringA& text, bool flag) override;
  int EnableTrack1(bool flag) override;
  int EnableTrack2(bool flag) override;
  int EnableTrack3(bool flag) override;
  int RequestBtDeviceName() override;
  int RequestBtMode() override;
  int RequestBtPinCode() override;
  int RequestBtSecurity() override;
  int RequestBtConnectionMode() override;
  int SetBluetoothInfo(const XStringA& name, const XStringA& pin, int security, int connection) override;
  XStringA ParseBtDeviceName(const XStringA& reply) override;
  XStringA ParseBtMode(const XStringA& reply) override;
  XStringA ParseBtPinCode(const XStringA& reply) override;
  int ParseBtSecurity(const XStringA& reply) override;
  int ParseBtConnectionMode(const XStringA& reply) override;
  int RequestStatisticCover() override;
  int RequestStatisticMotor() override;
  int RequestStatisticHead() override;

  // Where the PIN sits in the buffer after the last SetBluetoothInfo (so the
  // sender can keep it out of byte dumps); -1 before any.
  int PinOffset() const { return m_pinOffset; }
  int PinLength() const { return m_pinLength; }

 protected:
  int AppendBytes(std::initializer_list<std::uint8_t> bytes);
  int TrackSetting(std::uint8_t track, const XStringA& text, bool flag);
  int TrackEnable(std::uint8_t track, bool flag);
  // Reply text without CR and LF and without the three-character prefix.
  static XStringA StripReply(const XStringA& reply, const char* prefix);
  // Decimal digits with an optional leading minus; -1 for anything else.
  static int StrictInt(const XStringA& text);

  int m_pinOffset = -1;
  int m_pinLength = 0;
};
