/*
 * Opens, reads and writes a USB device through a DeviceCore guarded by a shared mutex: Open and
 * Close take it exclusively, while reads, writes and IsOpen share it. Open maps the path to a node
 * with UsbNodeOf and opens it under the process-wide USB open lock. It then records the node as
 * held, so trial opens count it present, and Close releases that record. Failed transfers become
 * Gone for disconnect-like errors and Failed otherwise, keeping the Windows error number.
 */
#include "platform/UsbDevice.h"

#include <windows.h>

#include <mutex>

#include "DeviceCore.h"
#include "UsbHeld.h"
#include "platform/UsbPrinters.h"

namespace platform {
namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

// A failed transfer: unplugged or hung up is Gone, anything else Failed.
IoStatus TransferFailure(unsigned long error) {
  // Failed by default, with the Windows error number as the code.
  IoStatus translated{IoResult::Failed, static_cast<int>(error)};
  switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
    case ERROR_INVALID_HANDLE:
      translated.result = IoResult::Gone;
      break;
    default:
      break;
  }
  return translated;
}

}  // namespace

struct UsbDevice::Impl {
  DeviceCore core;
  std::string held;  // the path recorded as held while open; guarded by core.Lock()
};

UsbDevice::UsbDevice() : impl_(std::make_unique<Impl>()) {}

UsbDevice::~UsbDevice() {
  Close();
}

IoStatus UsbDevice::Open(const std::string& path) {
  DeviceCore& core = impl_->core;
  Exclusive hold(core.Lock());
  // Opening an already open device reports success and changes nothing.
  if (core.IsOpen()) return IoStatus{};
  const std::string node = UsbNodeOf(path);
  // The lock order is the core lock first, then the USB open lock.
  std::lock_guard<std::mutex> opening(win::UsbOpenLock());
  if (!core.OpenPath(node)) return core.Status();
  // Recorded only after a successful open, so Close releases only what was held.
  impl_->held = node;
  win::HoldUsbPath(node);
  return IoStatus{};
}

bool UsbDevice::IsOpen() const {
  Shared hold(impl_->core.Lock());
  return impl_->core.IsOpen();
}

void UsbDevice::Cancel() {
  impl_->core.Cancel();
}

void UsbDevice::Close() {
  DeviceCore& core = impl_->core;
  // Cancel comes before the exclusive lock because reads and writes hold the shared lock for their
  // whole transfer.
  core.Cancel();
  Exclusive hold(core.Lock());
  if (core.IsOpen()) win::ReleaseUsbPath(impl_->held);
  impl_->held.clear();
  core.Detach();
}

int UsbDevice::Read(void* buffer, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.FailRead({IoResult::Gone, ERROR_INVALID_HANDLE});
  // A non-positive length or a null buffer returns 0 and leaves the read status as it was.
  if (n <= 0 || buffer == nullptr) return 0;
  const DeviceCore::Transfer t = core.Read(buffer, n, deadline);
  if (t.error != 0) return core.FailRead(TransferFailure(t.error));
  // A cancelled read that got no bytes reports Cancelled. Any other success clears the read
  // status.
  core.SetReadStatus(t.count == 0 && t.cancelled ? StatusOf(IoResult::Cancelled) : IoStatus{});
  return t.count;
}

int UsbDevice::Write(const void* bytes, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.Fail({IoResult::Gone, ERROR_INVALID_HANDLE});
  const auto* p = static_cast<const unsigned char*>(bytes);
  int done = 0;
  while (done < n && !core.Cancelled()) {
    const DeviceCore::Transfer t = core.Write(p + done, n - done, deadline);
    done += t.count;
    if (t.error != 0) {
      core.Fail(TransferFailure(t.error));
      // Bytes already sent are reported: 3 of 10 sent before an error returns 3, and none returns
      // -1.
      return done > 0 ? done : -1;
    }
    // Cancellation, a timeout or an expired deadline ends the loop, and EndWrite judges the short
    // count.
    if (t.cancelled || t.timedOut || deadline.Expired()) break;
  }
  return core.EndWrite(done, n);
}

IoStatus UsbDevice::LastStatus() const {
  return impl_->core.Status();
}

IoStatus UsbDevice::LastReadStatus() const {
  return impl_->core.ReadStatus();
}

}  // namespace platform
