#include "platform/ParallelDevice.h"

#include <windows.h>
// The parallel port requests need windows.h and winioctl.h first.
#include <winioctl.h>
// (in this order)
#include <ntddpar.h>

#include <mutex>

#include "DeviceCore.h"
#include "IoWinError.h"

namespace platform {
namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

constexpr DWORD kQueryWaitMs = 500;

// The status byte for the parallel driver's status bits, by the same table
// as the line printer driver's lines: off-line when deselected, in fault,
// out of paper, switched off or not connected; busy; else ready.
std::uint8_t StatusByteFromParallelBits(UCHAR bits) {
  const UCHAR fault = PARALLEL_PAPER_EMPTY | PARALLEL_OFF_LINE | PARALLEL_POWER_OFF | PARALLEL_NOT_CONNECTED;
  if ((bits & fault) != 0 || (bits & PARALLEL_SELECTED) == 0) return kStatusOffline;
  return (bits & PARALLEL_BUSY) != 0 ? kStatusBusy : kStatusReady;
}

}  // namespace

struct ParallelDevice::Impl {
  DeviceCore core;
};

ParallelDevice::ParallelDevice() : impl_(std::make_unique<Impl>()) {}

ParallelDevice::~ParallelDevice() {
  Close();
}

IoStatus ParallelDevice::Open(const std::string& path) {
  DeviceCore& core = impl_->core;
  Exclusive hold(core.Lock());
  if (core.IsOpen()) return IoStatus{};
  if (!core.OpenPath(path)) return core.Status();
  return IoStatus{};
}

bool ParallelDevice::IsOpen() const {
  Shared hold(impl_->core.Lock());
  return impl_->core.IsOpen();
}

void ParallelDevice::Cancel() {
  impl_->core.Cancel();
}

void ParallelDevice::Close() {
  DeviceCore& core = impl_->core;
  core.Cancel();
  Exclusive hold(core.Lock());
  core.Detach();
}

int ParallelDevice::Read(void* buffer, int n, Deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.FailRead({IoResult::Gone, ERROR_INVALID_HANDLE});
  if (n <= 0 || buffer == nullptr) return 0;
  // Only what the printer has already sent back: the transfer is given no
  // time at all.
  const DeviceCore::Transfer t = core.Read(buffer, n, Deadline::After(0));
  if (t.error != 0) return core.FailReadError(t.error);
  core.SetReadStatus(IoStatus{});
  return t.count;
}

int ParallelDevice::Write(const void* bytes, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.Fail({IoResult::Gone, ERROR_INVALID_HANDLE});
  const auto* p = static_cast<const unsigned char*>(bytes);
  int done = 0;
  while (done < n && !core.Cancelled()) {
    const DeviceCore::Transfer t = core.Write(p + done, n - done, deadline);
    done += t.count;
    if (t.error != 0) {
      core.FailError(t.error);
      return done > 0 ? done : -1;
    }
    if (t.cancelled || t.timedOut || deadline.Expired()) break;
  }
  return core.EndWrite(done, n);
}

IoStatus ParallelDevice::LastStatus() const {
  return impl_->core.Status();
}

IoStatus ParallelDevice::LastReadStatus() const {
  return impl_->core.ReadStatus();
}

bool ParallelDevice::QueryStatus(std::uint8_t& status) {
  Shared hold(impl_->core.Lock());
  status = kStatusOffline;
  if (!impl_->core.IsOpen()) return false;
  PAR_QUERY_INFORMATION info{};
  DWORD returned = 0;
  OVERLAPPED ov{};
  ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ov.hEvent == nullptr) return false;
  HANDLE h = static_cast<HANDLE>(impl_->core.Handle());
  BOOL ok = ::DeviceIoControl(h, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, &info, sizeof info, &returned, &ov);
  DWORD error = ok ? 0 : ::GetLastError();
  if (!ok && error == ERROR_IO_PENDING) {
    // The driver answers from its registers; a driver that does not within
    // a moment counts as not answering.
    if (::WaitForSingleObject(ov.hEvent, kQueryWaitMs) != WAIT_OBJECT_0) ::CancelIoEx(h, &ov);
    ok = ::GetOverlappedResult(h, &ov, &returned, TRUE);
    error = ok ? 0 : ::GetLastError();
  }
  ::CloseHandle(ov.hEvent);
  if (!ok) {
    // A device without the parallel driver's request (a file or another
    // device standing in for the printer) has no status lines.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER) {
      status = kStatusReady;
      return true;
    }
    impl_->core.FailError(error);
    return false;
  }
  status = StatusByteFromParallelBits(info.Status);
  return true;
}

void ParallelDevice::Purge() {
  // The parallel driver keeps no queue a program can empty: what was written
  // went to the printer; nothing is kept for reading.
}

}  // namespace platform
