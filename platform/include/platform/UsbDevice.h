#pragma once
#include <atomic>
#include <shared_mutex>
#include <string>

namespace platform {

// How the last Read or Write of a UsbDevice ended.
enum class UsbIoStatus {
  Ok,         // done (a read may have found nothing within its time)
  TimedOut,   // a write whose time ran out before every byte was taken
  Cancelled,  // Cancel or Close ended the wait
  Gone,       // the device was unplugged or hung up (ENODEV, EIO, ENXIO), or is not open
  Failed,     // any other error (LastError tells)
};

// One open USB printer device node (usblp or hidraw). The descriptor is
// non-blocking; every wait uses poll() with a bound and ends at once after
// Cancel or Close.
//
// Threading: one thread may read while another writes; Open and Close may be
// called from any thread and wait (briefly, after cancelling) until running
// reads and writes have left the descriptor, so a descriptor is never closed
// under a thread that still uses it. Cancel may be called from any thread.
class UsbDevice {
 public:
  UsbDevice();
  ~UsbDevice();
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  // Opens the device a path names (a device interface path or a device node,
  // see UsbNodeOf) for reading and writing. False when the interface is not
  // present (LastError ENOENT), the user lacks the rights (EACCES), another
  // program holds it (EBUSY) or it cannot be opened otherwise. Never blocks.
  bool Open(const std::string& path);
  bool IsOpen() const;
  // Cancels waits, then releases the device. Safe when not open.
  void Close();
  // Makes every running and later Read and Write return at once, until the
  // next Open.
  void Cancel();

  // Reads up to n bytes, waiting at most timeoutMs for the first; returns the
  // count, 0 on time-out or cancel, -1 when the device failed (status Gone
  // for an unplugged or hung-up device, else Failed).
  int Read(void* buffer, int n, int timeoutMs);
  // Writes n bytes, waiting at most timeoutMs in all for the device to take
  // them; returns n, fewer when the time ran out (TimedOut) or a cancel came
  // (Cancelled), -1 when the device failed before any byte was written.
  int Write(const void* bytes, int n, int timeoutMs);

  UsbIoStatus LastStatus() const { return status_.load(); }
  // errno of the last failing call (0: none).
  int LastError() const { return lastError_.load(); }

 private:
  // Waits for events on the descriptor or the cancel pipe, at most timeoutMs;
  // called with lock_ shared. Returns the descriptor's revents, 0 on time-out,
  // -1 on cancel.
  int WaitReady(short events, int timeoutMs);
  int Fail(UsbIoStatus status, int error);

  mutable std::shared_mutex lock_;     // exclusive for Open/Close; shared while using fd_
  int fd_ = -1;                        // guarded by lock_
  int cancelPipe_[2] = {-1, -1};       // guarded by lock_; readable once cancelled
  unsigned long long heldDevice_ = 0;  // guarded by lock_; identity of the open node
  unsigned long long heldInode_ = 0;   // guarded by lock_
  std::atomic<bool> cancelled_{false};
  std::atomic<UsbIoStatus> status_{UsbIoStatus::Ok};
  std::atomic<int> lastError_{0};
};

// True for an errno that means the device went away (unplugged, hung up).
bool IsUsbDeviceGone(int error);

}  // namespace platform
