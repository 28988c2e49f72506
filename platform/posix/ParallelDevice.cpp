#include "platform/ParallelDevice.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/posix/ParallelDevice_p.h"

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

using Clock = std::chrono::steady_clock;
constexpr int kWriteWaitStepMs = 10;

int ElapsedMs(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

ParallelDevice::ParallelDevice() = default;

ParallelDevice::~ParallelDevice() {
  Close();
}

bool ParallelDevice::Open(const std::string& path) {
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (fd_ >= 0) return true;
  // The line printer driver lets one process in at a time; non-blocking
  // writes come back at once when the printer does not take data.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_.store(errno);
    return false;
  }
  fd_ = fd;
  cancelled_.store(false);
  lastError_.store(0);
  return true;
}

bool ParallelDevice::IsOpen() const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return fd_ >= 0;
}

void ParallelDevice::Cancel() {
  cancelled_.store(true);
}

void ParallelDevice::Close() {
  Cancel();
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ParallelDevice::QueryStatus(std::uint8_t& status) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  status = kStatusOffline;
  if (fd_ < 0) {
    lastError_.store(EBADF);
    return false;
  }
  const detail::LpStatusReader reader = detail::statusReader.load();
  int bits = 0;
  const int error = reader != nullptr ? reader(fd_, bits) : detail::DriverStatus(fd_, bits);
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
  lastError_.store(error);
  return false;
}

void ParallelDevice::Purge() {
  std::shared_lock<std::shared_mutex> hold(lock_);
  // The line printer driver keeps no queue of its own; a terminal does.
  if (fd_ >= 0 && ::isatty(fd_)) ::tcflush(fd_, TCIOFLUSH);
}

int ParallelDevice::Read(void* buffer, int n) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0 || n <= 0) return 0;
  for (;;) {
    const ssize_t r = ::read(fd_, buffer, static_cast<std::size_t>(n));
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    lastError_.store(errno);
    return -1;
  }
}

int ParallelDevice::Write(const void* bytes, int n, int timeoutMs) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) {
    lastError_.store(EBADF);
    return -1;
  }
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  const Clock::time_point start = Clock::now();
  int done = 0;
  while (done < n && !cancelled_.load()) {
    const ssize_t r = ::write(fd_, p + done, static_cast<std::size_t>(n - done));
    if (r > 0) {
      done += static_cast<int>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      lastError_.store(errno);
      return done > 0 ? done : -1;
    }
    // The printer takes no data now. The line printer driver cannot be
    // polled for room, so wait in short steps.
    const int left = timeoutMs - ElapsedMs(start);
    if (left <= 0) break;
    ::poll(nullptr, 0, std::min(kWriteWaitStepMs, left));
  }
  return done;
}

}  // namespace platform
