#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Device.h"

namespace platform {

// Line settings of a serial device.
struct SerialConfig {
  int baud = 115200;     // any rate of 1 or more; one the driver cannot make within 3 % is refused
  int dataBits = 8;      // 5 .. 8
  int parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stopBits = 0;      // 0 one, 1 one and a half (only with 5 data bits), 2 two
  bool rtsCts = false;   // RTS/CTS flow control by the driver
  bool xonXoff = false;  // XON/XOFF flow control by the driver, both ways
  bool dsrFlow = false;  // Write waits while the device holds DSR off
  bool dtrOn = true;     // DTR asserted after configuring
  bool rtsOn = true;     // RTS asserted after configuring (ignored with rtsCts)
};

// State of the modem input lines.
struct ModemLines {
  bool present = false;  // false: the device has no modem lines (a pseudo-terminal)
  bool cts = false;
  bool dsr = false;
  bool dcd = false;
  bool ring = false;
};

// One open serial device (a tty): the device contract (Device) with the
// line settings and modem lines a serial port adds. No call waits past its
// deadline; each returns at once after Cancel.
//
// Threading: as Device; the line calls below are used like Read and Write.
class SerialDevice final : public Device {
 public:
  SerialDevice();
  ~SerialDevice() override;

  // Opens path without making it the controlling terminal and asks the
  // driver for exclusive use. NotFound, Busy, Denied, or Failed for a
  // node that is not a tty (ENOTTY beside it). Never blocks.
  IoStatus Open(const std::string& path) override;
  bool IsOpen() const override;
  void Cancel() override;
  void Close() override;
  // A read waits for the first byte; nothing waiting is never a failure.
  // A write also holds while the device keeps DSR off (dsrFlow).
  [[nodiscard]] int Read(void* buffer, int n, Deadline deadline) override;
  [[nodiscard]] int Write(const void* bytes, int n, Deadline deadline) override;
  IoStatus LastStatus() const override;
  IoStatus LastReadStatus() const override;

  // The device number (major and minor) of the open device; 0 when closed.
  std::uint64_t DeviceNumber() const;
  // Programs the line; false when the driver refuses a setting (Failed with
  // EINVAL for a combination this line cannot do).
  [[nodiscard]] bool Configure(const SerialConfig& config);
  // Discards bytes not yet read and/or not yet sent.
  void Purge(bool input, bool output);
  // Waits until the driver has sent every byte written, at most until the
  // deadline (checked every 10 ms; ends at once after Cancel). True when all
  // went out.
  [[nodiscard]] bool Drain(Deadline deadline);
  // The line speed the device runs at now; -1 on failure.
  int Baud();
  // Modem input lines; false when the device failed or hung up.
  [[nodiscard]] bool GetModemLines(ModemLines& lines);
  // True when the device has hung up or failed (the other end of a
  // pseudo-terminal closed, an adapter unplugged). Never blocks.
  bool HungUp();
  // Bytes waiting to be read; -1 on failure.
  int BytesWaiting();
  // Waits until bytes can be read, at most until the deadline; true when
  // they can.
  bool WaitForInput(Deadline deadline);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
