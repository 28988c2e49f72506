#include "platform/UsbDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "UsbNodes_p.h"
#include "platform/UsbPrinters.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void CloseQuietly(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

bool IsUsbDeviceGone(int error) {
  // ENODEV: usblp after an unplug; EIO: a hung-up node (and a pseudo-terminal
  // whose other side closed); ENXIO/ESHUTDOWN: the interface went away.
  return error == ENODEV || error == EIO || error == ENXIO || error == ESHUTDOWN;
}

UsbDevice::UsbDevice() = default;

UsbDevice::~UsbDevice() {
  Close();
}

int UsbDevice::Fail(UsbIoStatus status, int error) {
  status_.store(status);
  lastError_.store(error);
  return -1;
}

bool UsbDevice::Open(const std::string& path) {
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (fd_ >= 0) return true;
  const std::string node = UsbNodeOf(path);
  if (node.empty()) return Fail(UsbIoStatus::Gone, ENOENT) == 0;

  std::lock_guard<std::mutex> serialise(detail::UsbOpenLock());
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return Fail(IsUsbDeviceGone(errno) || errno == ENOENT ? UsbIoStatus::Gone : UsbIoStatus::Failed, errno) == 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::pipe2(cancelPipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(fd);
    return Fail(UsbIoStatus::Failed, error) == 0;
  }
  fd_ = fd;
  heldDevice_ = static_cast<unsigned long long>(st.st_dev);
  heldInode_ = static_cast<unsigned long long>(st.st_ino);
  detail::HoldUsbNode(heldDevice_, heldInode_);
  cancelled_.store(false);
  status_.store(UsbIoStatus::Ok);
  lastError_.store(0);
  return true;
}

bool UsbDevice::IsOpen() const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return fd_ >= 0;
}

void UsbDevice::Cancel() {
  std::shared_lock<std::shared_mutex> hold(lock_);
  cancelled_.store(true);
  if (cancelPipe_[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t r = ::write(cancelPipe_[1], &c, 1);
  }
}

void UsbDevice::Close() {
  Cancel();
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (fd_ >= 0) detail::ReleaseUsbNode(heldDevice_, heldInode_);
  CloseQuietly(fd_);
  CloseQuietly(cancelPipe_[0]);
  CloseQuietly(cancelPipe_[1]);
}

int UsbDevice::WaitReady(short events, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    if (cancelled_.load()) return -1;
    pollfd p[2] = {{fd_, events, 0}, {cancelPipe_[0], POLLIN, 0}};
    const int left = timeoutMs - ElapsedMs(start);
    const int r = ::poll(p, 2, left < 0 ? 0 : left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 0;
    if (p[1].revents != 0 || cancelled_.load()) return -1;
    return p[0].revents;
  }
}

int UsbDevice::Read(void* buffer, int n, int timeoutMs) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return Fail(UsbIoStatus::Gone, EBADF);
  if (n <= 0) return 0;
  const auto start = Clock::now();
  for (;;) {
    const int left = timeoutMs - ElapsedMs(start);
    const int events = WaitReady(POLLIN, left < 0 ? 0 : left);
    if (events < 0) {
      status_.store(UsbIoStatus::Cancelled);
      return 0;
    }
    if (events == 0) {
      status_.store(UsbIoStatus::Ok);
      return 0;
    }
    if ((events & POLLNVAL) != 0) return Fail(UsbIoStatus::Gone, EBADF);
    const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(n));
    if (got > 0) {
      status_.store(UsbIoStatus::Ok);
      return static_cast<int>(got);
    }
    // Nothing (a zero-length packet), unless the node hung up.
    if (got == 0) {
      if ((events & (POLLHUP | POLLERR)) != 0) return Fail(UsbIoStatus::Gone, EIO);
      status_.store(UsbIoStatus::Ok);
      return 0;
    }
    if (errno == EINTR || errno == EAGAIN) {
      if ((events & (POLLHUP | POLLERR)) != 0) return Fail(UsbIoStatus::Gone, EIO);
      if (ElapsedMs(start) >= timeoutMs) {
        status_.store(UsbIoStatus::Ok);
        return 0;
      }
      continue;
    }
    return Fail(IsUsbDeviceGone(errno) ? UsbIoStatus::Gone : UsbIoStatus::Failed, errno);
  }
}

int UsbDevice::Write(const void* bytes, int n, int timeoutMs) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return Fail(UsbIoStatus::Gone, EBADF);
  const auto* p = static_cast<const unsigned char*>(bytes);
  const auto start = Clock::now();
  int done = 0;
  while (done < n) {
    const ssize_t put = ::write(fd_, p + done, static_cast<std::size_t>(n - done));
    if (put > 0) {
      done += static_cast<int>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) {
      const int error = errno;
      const UsbIoStatus status = IsUsbDeviceGone(error) ? UsbIoStatus::Gone : UsbIoStatus::Failed;
      if (done == 0) return Fail(status, error);
      status_.store(status);
      lastError_.store(error);
      return done;
    }
    // The device takes nothing now: wait for room, within the time left.
    const int left = timeoutMs - ElapsedMs(start);
    if (left <= 0) {
      status_.store(UsbIoStatus::TimedOut);
      lastError_.store(ETIMEDOUT);
      return done;
    }
    const int events = WaitReady(POLLOUT, left);
    if (events < 0) {
      status_.store(UsbIoStatus::Cancelled);
      lastError_.store(ECANCELED);
      return done;
    }
    if ((events & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (events & POLLOUT) == 0) {
      if (done == 0) return Fail(UsbIoStatus::Gone, EIO);
      status_.store(UsbIoStatus::Gone);
      lastError_.store(EIO);
      return done;
    }
  }
  status_.store(UsbIoStatus::Ok);
  lastError_.store(0);
  return done;
}

}  // namespace platform
