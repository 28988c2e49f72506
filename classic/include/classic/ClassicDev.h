#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/ConnectionSettings.h"

namespace platform {
class Device;
class Deadline;
}  // namespace platform
namespace classic::detail {
struct DevAccess;
}

// Read and write time-outs of an open connection, as the older build sets
// them on a serial port: a read waits at most constant + multiplier x length
// ms in all, and ends interval ms after the last byte once bytes have come;
// a write waits at most constant + multiplier x length ms. USB and TCP/IP
// get the same bounds, so that a printer that does not answer never holds
// a read or write for good.
struct ClassicTimeouts {
  int readIntervalMs = 10;
  int readMultiplierMs = 10;
  int readConstantMs = 1000;
  int writeMultiplierMs = 1000;
  int writeConstantMs = 1000;
};

// The older build's own small device connection: no port list manager, read
// thread or trace log; the caller's thread opens, writes and reads the
// device directly, and sleeps 10 ms after every read and write. Serial and
// Bluetooth ports are COM names (resolved as the main program resolves
// them), USB printers device interface paths, TCP/IP "NET" followed by an
// IPv4 address with the TCP port in the baud field. Each kind is a device
// of the platform's device contract (platform/Device.h). One thread at a time;
// a run holds the connection with CClassicRunHold so that no second run
// starts on it while one executes.
class CClassicDev {
 public:
  static constexpr int kOpenAttempts = 3;
  static constexpr int kOpenRetryMs = 400;
  static constexpr int kIoPauseMs = 10;

  // Connection kinds, set from the interface at open.
  enum Kind : int { KindSerial = 0, KindUsb = 2, KindTcpIp = 3, KindBluetooth = 4 };

  CClassicDev();
  ~CClassicDev();
  CClassicDev(const CClassicDev&) = delete;
  CClassicDev& operator=(const CClassicDev&) = delete;

  // True when the port opened (also when it was open already).
  [[nodiscard]] bool Open();
  // Closes with the sequence of its kind; always true.
  bool Close();
  bool IsOpen() const { return m_device != nullptr; }
  int GetKind() const { return m_kind; }

  // Bytes written (-1 when not open or the line failed).
  int Write(const std::uint8_t* bytes, int length);
  // The same, but waiting at most timeoutMs instead of the write time-outs
  // (which allow a second for every byte).
  int Write(const std::uint8_t* bytes, int length, int timeoutMs);
  // Bytes read, 0 when none came within the read time-outs (-1 when not
  // open or the line failed).
  int Read(std::uint8_t* area, int length);

  // Written by the owner before Open.
  ConnectionSettings m_settings{.port = "COM1:"};

 private:
  friend class CClassicRunHold;
  friend struct classic::detail::DevAccess;

  int WriteBefore(const std::uint8_t* bytes, int length, const platform::Deadline& deadline);

  std::unique_ptr<platform::Device> m_device;
  ClassicTimeouts m_timeouts;
  int m_kind = KindSerial;
  std::atomic<bool> m_runActive{false};
  std::function<void(const std::uint8_t*, int)> m_writeObserver;
};

// Holds a connection for one run: Held() is false when another run holds
// it already, and that run is then left alone.
class CClassicRunHold {
 public:
  explicit CClassicRunHold(CClassicDev& dev) : m_dev(dev) {
    bool expected = false;
    m_held = m_dev.m_runActive.compare_exchange_strong(expected, true);
  }
  ~CClassicRunHold() {
    if (m_held) m_dev.m_runActive.store(false);
  }
  CClassicRunHold(const CClassicRunHold&) = delete;
  CClassicRunHold& operator=(const CClassicRunHold&) = delete;
  bool Held() const { return m_held; }

 private:
  CClassicDev& m_dev;
  bool m_held = false;
};
