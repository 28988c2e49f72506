#include "platform/ParallelDevice.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "DeviceCore.h"
#include "ParallelDevice_p.h"

namespace platform {
namespace detail {
namespace {

int DriverStatus(int fd, int& bits) {
  int value = 0;
  if (::ioctl(fd, LPGETSTATUS, &value) != 0) return errno;
  bits = value;
  return 0;
}

std::atomic<LpStatusReader> statusReader{nullptr};

}  // namespace

void SetLpStatusReader(LpStatusReader reader) {
  statusReader.store(reader);
}

// The driver reports the printer's status lines; the port layer wants one
// byte with a single off-line value. Any line that stops printing (printer
// deselected, fault, paper out) gives that value; otherwise ready or busy.
std::uint8_t StatusByteFromLpBits(int bits) {
  const bool selected = (bits & LP_PSELECD) != 0;
  const bool noFault = (bits & LP_PERRORP) != 0;  // the line is low when in fault
  const bool paperOut = (bits & LP_POUTPA) != 0;
  const bool notBusy = (bits & LP_PBUSY) != 0;  // the driver reports the line inverted
  if (!selected || !noFault || paperOut) return kStatusOffline;
  return notBusy ? kStatusReady : kStatusBusy;
}

}  // namespace detail

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;
constexpr int kWriteWaitStepMs = 10;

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
  // The line printer driver lets one process in at a time; non-blocking
  // writes come back at once when the printer does not take data.
  const int fd = core.OpenNode(path);
  if (fd < 0) return core.Status();
  return core.Attach(fd);
}

bool ParallelDevice::IsOpen() const {
  Shared hold(impl_->core.Lock());
  return impl_->core.IsOpen();
}

IoStatus ParallelDevice::LastStatus() const {
  return impl_->core.Status();
}

IoStatus ParallelDevice::LastReadStatus() const {
  return impl_->core.ReadStatus();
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

bool ParallelDevice::QueryStatus(std::uint8_t& status) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  status = kStatusOffline;
  if (!core.IsOpen()) return core.Fail({IoResult::Gone, EBADF}) == 0;
  const detail::LpStatusReader reader = detail::statusReader.load();
  int bits = 0;
  const int error = reader != nullptr ? reader(core.Fd(), bits) : detail::DriverStatus(core.Fd(), bits);
  if (error == 0) {
    status = detail::StatusByteFromLpBits(bits);
    return true;
  }
  // A device without the request (a terminal standing in for the printer)
  // has no status lines to report: it counts as ready, as a serial port
  // without modem lines counts as having them up.
  if (error == ENOTTY) {
    status = kStatusReady;
    return true;
  }
  return core.FailErrno(error) == 0;
}

void ParallelDevice::Purge() {
  Shared hold(impl_->core.Lock());
  // The line printer driver keeps no queue of its own; a terminal does.
  const int fd = impl_->core.Fd();
  if (fd >= 0 && ::isatty(fd)) ::tcflush(fd, TCIOFLUSH);
}

int ParallelDevice::Read(void* buffer, int n, Deadline /*deadline*/) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.FailRead({IoResult::Gone, EBADF});
  if (n <= 0 || buffer == nullptr) return 0;
  for (;;) {
    const ssize_t r = ::read(core.Fd(), buffer, static_cast<std::size_t>(n));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) return core.FailReadErrno(errno);
    core.SetReadStatus(IoStatus{});
    return r > 0 ? static_cast<int>(r) : 0;
  }
}

int ParallelDevice::Write(const void* bytes, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.Fail({IoResult::Gone, EBADF});
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  int done = 0;
  while (done < n && !core.Cancelled()) {
    const ssize_t r = ::write(core.Fd(), p + done, static_cast<std::size_t>(n - done));
    if (r > 0) {
      done += static_cast<int>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) return core.FailWriteErrno(errno, done);
    // The printer takes no data now. The line printer driver cannot be
    // polled for room, so wait in short steps.
    if (deadline.Expired()) break;
    core.Pause(kWriteWaitStepMs, deadline);
  }
  return core.EndWrite(done, n);
}

}  // namespace platform
