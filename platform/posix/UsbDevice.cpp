/*
 * Opens a USB printer's device node for byte reads and writes on top of DeviceCore, which holds
 * the descriptor, the reader-writer lock, the statuses and cancellation. Open and Close take the
 * lock exclusively, while Read and Write share it, so I/O never overlaps an open or a close. Open
 * records the node's device and inode in the process-wide held-node registry under UsbOpenLock,
 * and Close releases that record. Reads report through the read status and writes through the main
 * status, which LastReadStatus and LastStatus return.
 */
#include "platform/UsbDevice.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "DeviceCore.h"
#include "UsbNodes_p.h"
#include "platform/UsbPrinters.h"

namespace platform {
namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

// A node that hung up or went away reads and writes as gone (usblp gives
// ENODEV after an unplug, a hung-up node EIO).
constexpr IoStatus kHungUp{IoResult::Gone, EIO};

}  // namespace

struct UsbDevice::Impl {
  DeviceCore core;
  // Taken from fstat of the open descriptor, so Close releases exactly the node it held even if
  // the path now names another one.
  unsigned long long heldDevice = 0;  // guarded by core.Lock(); identity of the open node
  unsigned long long heldInode = 0;   // guarded by core.Lock()
};

UsbDevice::UsbDevice() : impl_(std::make_unique<Impl>()) {}

UsbDevice::~UsbDevice() {
  Close();
}

IoStatus UsbDevice::Open(const std::string& path) {
  DeviceCore& core = impl_->core;
  Exclusive hold(core.Lock());
  // An already open device returns Ok without reopening, even for a different path.
  if (core.IsOpen()) return IoStatus{};
  const std::string node = UsbNodeOf(path);

  // Held across the open and the registry update, so a trial open sees either no open node or one
  // already registered.
  std::lock_guard<std::mutex> serialise(detail::UsbOpenLock());
  const int fd = core.OpenNode(node);
  if (fd < 0) return core.Status();
  struct stat st {};
  // On an fstat failure the node is closed again and never registered; the status records the
  // error as Failed.
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    core.Fail({IoResult::Failed, error});
    return core.Status();
  }
  const IoStatus attached = core.Attach(fd);
  if (!attached) return attached;
  impl_->heldDevice = static_cast<unsigned long long>(st.st_dev);
  impl_->heldInode = static_cast<unsigned long long>(st.st_ino);
  detail::HoldUsbNode(impl_->heldDevice, impl_->heldInode);
  return attached;
}

bool UsbDevice::IsOpen() const {
  Shared hold(impl_->core.Lock());
  return impl_->core.IsOpen();
}

IoStatus UsbDevice::LastStatus() const {
  return impl_->core.Status();
}

IoStatus UsbDevice::LastReadStatus() const {
  return impl_->core.ReadStatus();
}

void UsbDevice::Cancel() {
  impl_->core.Cancel();
}

void UsbDevice::Close() {
  DeviceCore& core = impl_->core;
  // Cancelling before taking the lock wakes a Read or Write blocked in Wait, so that it drops its
  // shared hold and Close does not wait out its deadline.
  core.Cancel();
  Exclusive hold(core.Lock());
  // Releases only when a node is open, so each release pairs with the hold made by Open.
  if (core.IsOpen()) detail::ReleaseUsbNode(impl_->heldDevice, impl_->heldInode);
  core.Detach();
}

int UsbDevice::Read(void* buffer, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.FailRead({IoResult::Gone, EBADF});
  // An empty request returns 0 and leaves the read status untouched.
  if (n <= 0 || buffer == nullptr) return 0;
  for (;;) {
    const int events = core.Wait(POLLIN, deadline);
    if (events == DeviceCore::kPollFailed) return core.FailReadErrno(errno);
    if (events == DeviceCore::kCancelled) {
      core.SetReadStatus(StatusOf(IoResult::Cancelled));
      return 0;
    }
    // The deadline passed with nothing to read: 0 with an Ok status, so only LastReadStatus tells
    // a timeout from a failure.
    if (events == 0) {
      core.SetReadStatus(IoStatus{});
      return 0;
    }
    if ((events & POLLNVAL) != 0) return core.FailRead({IoResult::Gone, EBADF});
    const ssize_t got = ::read(core.Fd(), buffer, static_cast<std::size_t>(n));
    if (got > 0) {
      core.SetReadStatus(IoStatus{});
      return static_cast<int>(got);
    }
    // Nothing (a zero-length packet), unless the node hung up.
    if (got == 0) {
      if ((events & (POLLHUP | POLLERR)) != 0) return core.FailRead(kHungUp);
      core.SetReadStatus(IoStatus{});
      return 0;
    }
    // The node was reported ready but gave nothing; the read is retried until the deadline unless
    // the node hung up.
    if (errno == EINTR || errno == EAGAIN) {
      if ((events & (POLLHUP | POLLERR)) != 0) return core.FailRead(kHungUp);
      if (deadline.Expired()) {
        core.SetReadStatus(IoStatus{});
        return 0;
      }
      continue;
    }
    return core.FailReadErrno(errno);
  }
}

int UsbDevice::Write(const void* bytes, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.Fail({IoResult::Gone, EBADF});
  const auto* p = static_cast<const unsigned char*>(bytes);
  int done = 0;
  // The loop runs until all n bytes are written. On a timeout or a cancel it returns the count
  // written so far, so the caller knows how far it got.
  while (done < n) {
    const ssize_t put = ::write(core.Fd(), p + done, static_cast<std::size_t>(n - done));
    if (put > 0) {
      done += static_cast<int>(put);
      continue;
    }
    // A write that takes nothing, returning 0 or EAGAIN or EINTR, leads to a wait for room, not a
    // failure.
    if (put < 0 && errno != EAGAIN && errno != EINTR) return core.FailWriteErrno(errno, done);
    // The device takes nothing now: wait for room, within the time left.
    if (deadline.Expired()) {
      core.SetStatus(StatusOf(IoResult::TimedOut));
      return done;
    }
    const int events = core.Wait(POLLOUT, deadline);
    if (events == DeviceCore::kCancelled) {
      core.SetStatus(StatusOf(IoResult::Cancelled));
      return done;
    }
    // A hangup counts only when the node is not also writable; a writable node goes back to write,
    // which reports any error itself.
    if (events > 0 && (events & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (events & POLLOUT) == 0) {
      return core.FailWrite(kHungUp, done);
    }
  }
  core.SetStatus(IoStatus{});
  return done;
}

}  // namespace platform
