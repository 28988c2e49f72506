#pragma once
#include <string>

#include "platform/Deadline.h"
#include "platform/IoStatus.h"

namespace platform {

// The contract of a printer device below the ports (serial line, USB printer
// node, parallel printer, or another backend's connection). A device is
// opened by name, read and written with a deadline, cancelled from any
// thread and closed. No call waits past its deadline; every wait ends at
// once after Cancel or Close.
//
// Threading: one thread may read while another writes; Open and Close may be
// called from any thread and wait (briefly, after cancelling) until running
// reads and writes have left the device. Cancel may be called from any
// thread at any time.
//
// Results: Open gives its IoStatus; Read and Write give a byte count and
// leave how they ended in LastReadStatus and LastStatus, kept apart so that
// a writer reads its own result while another thread reads.
class Device {
 public:
  Device() = default;
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens the device a name gives, without blocking. Ok when open (also when
  // it already was); NotFound, Busy, Denied, Gone or Failed otherwise.
  virtual IoStatus Open(const std::string& path) = 0;
  virtual bool IsOpen() const = 0;
  // Makes every running and later Read and Write return at once, until the
  // next Open. Never blocks.
  virtual void Cancel() = 0;
  // Cancels, then releases the device. Safe when not open.
  virtual void Close() = 0;

  // Reads up to n bytes, waiting until the deadline for the first (a device
  // that cannot wait for input answers at once). The count; 0 when nothing
  // came or a cancel ended the wait (status Ok or Cancelled, never a
  // failure); -1 when the device failed or is not open (Gone, Failed).
  [[nodiscard]] virtual int Read(void* buffer, int n, Deadline deadline) = 0;
  // Writes n bytes, waiting until the deadline in all for the device to take
  // them. The count written: n (Ok), fewer when the deadline passed
  // (TimedOut) or a cancel came (Cancelled), -1 when the device failed
  // before any byte was written.
  [[nodiscard]] virtual int Write(const void* bytes, int n, Deadline deadline) = 0;

  // How the last Open, Write (or other call of the device) ended.
  virtual IoStatus LastStatus() const = 0;
  // How the last Read ended.
  virtual IoStatus LastReadStatus() const = 0;
};

}  // namespace platform
