#pragma once
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

namespace platform {

// The printer status byte a parallel port reports. The port layer reads it
// with one rule: off-line exactly when the byte is kStatusOffline; every
// other value is on-line. docs/parallel-port.md gives the table this
// platform builds it by.
enum ParallelStatus : std::uint8_t {
  kStatusReady = 0x90,    // selected, no fault, ready for data
  kStatusBusy = 0xB0,     // selected, no fault, taking data
  kStatusOffline = 0xD0,  // deselected, in fault, out of paper, or not answering
};

// One open parallel printer device (the kernel's line printer driver, or any
// character device a link names). Reads never wait; writes wait for room at
// most the time they are given and return at once after Cancel. System
// errors are kept as the errno value of the failing call (LastError).
//
// Threading: one thread may read and query the status while another writes;
// Open and Close wait (briefly, after cancelling) until running calls have
// left the device. Cancel may be called from any thread.
class ParallelDevice {
 public:
  ParallelDevice();
  ~ParallelDevice();
  ParallelDevice(const ParallelDevice&) = delete;
  ParallelDevice& operator=(const ParallelDevice&) = delete;

  // Opens path for reading and writing, non-blocking. False when it is
  // missing, busy or forbidden (LastError tells). Never blocks.
  bool Open(const std::string& path);
  bool IsOpen() const;
  // Cancels waits, then releases the device. Safe when not open.
  void Close();
  // Makes running and later Writes return at once, until the next Open.
  void Cancel();

  // The printer's status byte (ParallelStatus). A device without status
  // lines (a terminal standing in for a printer) reports kStatusReady. False,
  // with kStatusOffline, when the driver does not answer. Never blocks.
  bool QueryStatus(std::uint8_t& status);
  // Discards bytes not yet read or sent where the device keeps any.
  void Purge();
  // Reads what the printer has sent back, at most n bytes, without waiting:
  // the count, 0 when nothing is there, -1 when the device failed.
  int Read(void* buffer, int n);
  // Writes n bytes, waiting at most timeoutMs in all for the printer to take
  // them; the count written (short on time-out or cancel), -1 when the
  // device failed before any byte was written.
  int Write(const void* bytes, int n, int timeoutMs);

  int LastError() const { return lastError_.load(); }

 private:
  mutable std::shared_mutex lock_;  // exclusive for Open/Close; shared while using fd_
  int fd_ = -1;                     // guarded by lock_
  std::atomic<bool> cancelled_{false};
  std::atomic<int> lastError_{0};
};

}  // namespace platform
