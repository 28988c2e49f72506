#pragma once
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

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

// One open serial device (a tty). Reads and writes never block without a
// bound: each waits at most the time it is given and returns at once after
// Cancel. System errors are kept as the errno value of the failing call
// (LastError) and mapped to the results below.
//
// Threading: one thread may read while another writes; Open and Close may be
// called from either and wait (briefly, after cancelling) until running
// reads and writes have left the device. Cancel may be called from any thread.
class SerialDevice {
 public:
  SerialDevice();
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens path for reading and writing, non-blocking, without making it the
  // controlling terminal, and asks the driver for exclusive use. False when
  // it is missing, busy, forbidden or not a tty (LastError tells). Never blocks.
  bool Open(const std::string& path);
  bool IsOpen() const;
  // The device number (major and minor) of the open device; 0 when closed.
  std::uint64_t DeviceNumber() const;
  // Cancels waits, then releases the device. Safe when not open.
  void Close();
  // Makes every running and later Read/Write/WaitForInput return at once,
  // until the next Open.
  void Cancel();

  // Programs the line; false when the driver refuses a setting (LastError
  // EINVAL for a combination this line cannot do).
  bool Configure(const SerialConfig& config);
  // Discards bytes not yet read and/or not yet sent.
  void Purge(bool input, bool output);
  // Waits until the driver has sent every byte written, at most timeoutMs
  // (checked every 10 ms; ends at once after Cancel). True when all went out.
  bool Drain(int timeoutMs);
  // The line speed the device runs at now; -1 on failure.
  int Baud();
  // Modem input lines; false when the device failed or hung up.
  bool GetModemLines(ModemLines& lines);
  // True when the device has hung up or failed (the other end of a
  // pseudo-terminal closed, an adapter unplugged). Never blocks.
  bool HungUp();
  // Bytes waiting to be read; -1 on failure.
  int BytesWaiting();
  // Waits up to timeoutMs until bytes can be read; true when they can.
  bool WaitForInput(int timeoutMs);
  // Reads up to n bytes, waiting at most timeoutMs for the first; returns the
  // count, 0 on time-out or cancel (nothing waiting is never a failure), -1
  // when the device failed or hung up.
  int Read(void* buffer, int n, int timeoutMs);
  // Writes n bytes, waiting at most timeoutMs in all for room (and for DSR
  // with dsrFlow); returns the count written (short on time-out or cancel),
  // -1 when the device failed before any byte was written.
  int Write(const void* bytes, int n, int timeoutMs);

  // errno of the last failing call (0: none).
  int LastError() const { return lastError_.load(); }

 private:
  bool WaitReady(short events, int timeoutMs);  // called with lock_ shared
  int FailWith(int error);

  mutable std::shared_mutex lock_;  // exclusive for Open/Close; shared while using fd_
  int fd_ = -1;                     // guarded by lock_
  int cancelPipe_[2] = {-1, -1};    // guarded by lock_; readable once cancelled
  std::atomic<bool> dsrFlow_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<int> lastError_{0};
};

}  // namespace platform
