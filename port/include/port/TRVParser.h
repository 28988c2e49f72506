#pragma once
#include <array>
#include <cstdint>

#include "foundation/TRVQueue.h"

// Sorts the bytes a port's read thread delivers into one data queue and one
// status queue per device index, or hands them to registered listeners.
//
// Threading: Append and the listeners run on the port's read thread; the
// queues, use-device flags and listener slots are read and changed by both
// sides only while the owning port's queueLock is held. The parser itself
// takes no lock.
class CTRVParser {
 public:
  static constexpr int kDeviceCount = 256;
  static constexpr int kStatusBlockSize = 4;

  using DataListener = void (*)(const std::uint8_t* bytes, int length);
  using DataListenerCtx = void (*)(void* context, const std::uint8_t* bytes, int length);
  using StatusListener = void (*)(const std::uint8_t* block);
  using StatusListenerCtx = void (*)(void* context, const std::uint8_t* block);
  using PowerListener = void (*)(bool online);
  using PowerListenerCtx = void (*)(void* context, bool online);

  CTRVParser(int portId, bool gatewayMode);
  virtual ~CTRVParser();
  CTRVParser(const CTRVParser&) = delete;
  CTRVParser& operator=(const CTRVParser&) = delete;

  // Consumes one block read from the port.
  virtual void Append(const std::uint8_t* bytes, int length) = 0;

  // Delivers data for one device: to its listener when one is registered,
  // else to its data queue. Nothing for n <= 0 or a device out of range.
  void EnqueueData(int deviceId, const std::uint8_t* bytes, int length);
  // Delivers one 4-byte status block for one device.
  void EnqueueStatus(int deviceId, const std::uint8_t* block);
  // Tells every device's power-status listeners that the link came or went.
  void FirePowerStatusReceiver(bool online);

  // False (and the error "over deviceId") for an index out of range.
  bool SetUseDevice(int deviceId, bool on);
  bool GetUseDevice(int deviceId) const;
  void SetStatusSeparation(int deviceId, bool on);

  // The device's queues; nullptr for an index out of range.
  CTRVQueue* DataQueue(int deviceId);
  CTRVQueue* StatusQueue(int deviceId);

  void SetDataListener(int deviceId, DataListener listener);
  void SetDataListener(int deviceId, DataListenerCtx listener, void* context);
  void SetStatusListener(int deviceId, StatusListener listener);
  void SetStatusListener(int deviceId, StatusListenerCtx listener, void* context);
  void SetPowerStatusListener(int deviceId, PowerListener listener);
  void SetPowerStatusListener(int deviceId, PowerListenerCtx listener, void* context);

  int GetDeviceCount() const { return kDeviceCount; }
  int GetPortId() const { return portId_; }
  bool IsGatewayMode() const { return gatewayMode_; }

  // True when the byte may stand at position pos of an automatic status block.
  static bool IsStatusByte(int pos, std::uint8_t byte);

 protected:
  static bool InRange(int deviceId) { return deviceId >= 0 && deviceId < kDeviceCount; }
  // Splits automatic status blocks out of a block for one device; a partial
  // block at the end is carried over to the device's next block.
  void SeparateStatus(int deviceId, const std::uint8_t* bytes, int length);
  bool StatusSeparation(int deviceId) const { return devices_[deviceId].statusSeparation; }

 private:
  struct Device {
    CTRVQueue data;
    CTRVQueue status;
    bool useDevice = false;
    bool statusSeparation = false;
    std::uint8_t partial[kStatusBlockSize] = {};  // status bytes matched so far
    int partialLength = 0;
    DataListener dataListener = nullptr;
    DataListenerCtx dataListenerCtx = nullptr;
    void* dataContext = nullptr;
    StatusListener statusListener = nullptr;
    StatusListenerCtx statusListenerCtx = nullptr;
    void* statusContext = nullptr;
    PowerListener powerListener = nullptr;
    PowerListenerCtx powerListenerCtx = nullptr;
    void* powerContext = nullptr;
  };

  int portId_;
  bool gatewayMode_;
  std::array<Device, kDeviceCount> devices_;
};
