#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/XString.h"
#include "port/PortInterface.h"
#include "port/ProbeSchedule.h"

namespace platform {
class ParallelDevice;
}

// Parallel printer ports (type 64). LPTn resolves to a printer device
// (platform ParallelNames). The read thread reads the printer's status byte
// at every iteration to tell whether it is on-line, reads what the printer
// sends back in blocks of at most 20 bytes, and, when nothing comes back,
// probes the link with a single zero byte at most once per null-byte
// interval. The port stays open while the printer is off-line.
//
// Threading: as CPortInterface. The read thread (status, reads, probes) and
// the caller (open, close, writes) share the device; writes and probes take
// turns under writeLock_, so a probe never lands inside a caller's data, nor
// in the pauses of a transfer written piece by piece.
class CPortLpt : public CPortInterface {
 public:
  static constexpr std::uint8_t kStatusOffline = 0xD0;
  static constexpr int kReadBlock = 20;

  CPortLpt();
  ~CPortLpt() override;

  bool OpenPort() override;
  void ClosePort() override;
  bool CreateDeviceOption(int portType, const XStringA& portName) override;
  int ReadPort(std::uint8_t* buffer, int length) override;
  int WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) override;

  // The device part of a parallel port name: the upper-cased text before
  // the first ":" of a name that begins with "LPT" ("" when there is no
  // ":"). False when the name does not begin with "LPT".
  static bool ParsePortName(const XStringA& portName, XStringA& device);
  // On-line unless the status byte is the off-line value.
  static bool IsOnlineStatus(std::uint8_t status);

  // The device path the port opens ("" when the name does not resolve).
  std::string DevicePath() const;
  const Timeouts& GetTimeouts() const { return timeouts_; }
  std::uint8_t LastStatusByte() const { return lastStatus_.load(); }
  int NullByteIntervalMs() const { return probes_.IntervalMs(); }

 private:
  bool CheckDeviceIoControl();
  void WriteNullByte();

  std::unique_ptr<platform::ParallelDevice> device_;
  Timeouts timeouts_;
  std::atomic<std::uint8_t> lastStatus_{0x80};
  int lastPowerStatus_ = ConnectStatusInitial;  // read thread only
  bool legacy_ = false;                         // no such system family here
  ProbeSchedule probes_{1000};                  // read thread only
  std::atomic<std::uint64_t> lastWriteAt_{0};   // last caller's bytes to the device (set under writeLock_)
  std::mutex writeLock_;                        // one write on the device at a time
};
