#pragma once
#include <cstdint>

#include "foundation/XString.h"
#include "settings/TRVDeviceLanguage.h"

// The settings command set: each operation appends one command (or nothing)
// to the builder's buffer and returns the count of bytes it describes, or
// parses one reply text. Never instantiated on its own.
class CTRVDeviceConfig : public CTRVDeviceLanguage {
 public:
  virtual int RequestModelName() = 0;
  virtual int RequestFirmwareVersion() = 0;
  virtual int RequestMakerName() = 0;
  virtual int RequestPrinterInfoE() = 0;
  virtual XStringA GetText() = 0;
  virtual int RequestTrack1Setting() = 0;
  virtual int RequestTrack2Setting() = 0;
  virtual int RequestTrack3Setting() = 0;
  virtual int SetTrack1Setting(const XStringA& text, bool flag) = 0;
  virtual int SetTrack2Setting(const XStringA& text, bool flag) = 0;
  virtual int SetTrack3Setting(const XStringA& text, bool flag) = 0;
  virtual int EnableTrack1(bool flag) = 0;
  virtual int EnableTrack2(bool flag) = 0;
  virtual int EnableTrack3(bool flag) = 0;
  virtual int RequestBtDeviceName() = 0;
  virtual int RequestBtMode() = 0;
  virtual int RequestBtPinCode() = 0;
  virtual int RequestBtSecurity() = 0;
  virtual int RequestBtConnectionMode() = 0;
  virtual int SetBluetoothInfo(const XStringA& name, const XStringA& pin, int security, int connection) = 0;
  virtual XStringA ParseBtDeviceName(const XStringA& reply) = 0;
  virtual XStringA ParseBtMode(const XStringA& reply) = 0;
  virtual XStringA ParseBtPinCode(const XStringA& reply) = 0;
  virtual int ParseBtSecurity(const XStringA& reply) = 0;
  virtual int ParseBtConnectionMode(const XStringA& reply) = 0;
  virtual int RequestStatisticCover() = 0;
  virtual int RequestStatisticMotor() = 0;
  virtual int RequestStatisticHead() = 0;

 protected:
  CTRVDeviceConfig() = default;
};
