/*
 * Implements the shared POSIX device core: opening a node, attaching it with a fresh cancel pipe,
 * waiting with poll so that a deadline or a cancel ends any wait, and recording how calls ended.
 * Cancel writes one byte that nothing here reads back. Every later Wait or Pause therefore sees it
 * until Detach closes the pipe and the next Attach makes a new one.
 */
#include "DeviceCore.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "IoErrno.h"

namespace platform {
namespace {

void CloseQuietly(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    // Setting -1 makes a second close harmless, as when Detach is followed by the destructor.
    fd = -1;
  }
}

}  // namespace

DeviceCore::~DeviceCore() {
  CloseQuietly(fd_);
  CloseQuietly(cancelPipe_[0]);
  CloseQuietly(cancelPipe_[1]);
}

int DeviceCore::OpenNode(const std::string& path) {
  if (path.empty()) return Fail(StatusOf(IoResult::NotFound));
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno);
  return fd;
}

IoStatus DeviceCore::Attach(int fd) {
  if (::pipe2(cancelPipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(fd);
    // The status is recorded before it is returned, so Status() also reports the pipe failure.
    FailErrno(error);
    return Status();
  }
  fd_ = fd;
  cancelled_.store(false);
  status_.store(IoStatus{});
  readStatus_.store(IoStatus{});
  return IoStatus{};
}

void DeviceCore::Detach() {
  CloseQuietly(fd_);
  CloseQuietly(cancelPipe_[0]);
  CloseQuietly(cancelPipe_[1]);
}

void DeviceCore::Cancel() {
  std::shared_lock<std::shared_mutex> hold(lock_);
  cancelled_.store(true);
  // The pipe is non-blocking, so a full pipe cannot stall Cancel, and the flag is set either way.
  if (cancelPipe_[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t r = ::write(cancelPipe_[1], &c, 1);
  }
}

int DeviceCore::Wait(short events, const Deadline& deadline) const {
  for (;;) {
    if (fd_ < 0 || cancelled_.load()) return kCancelled;
    pollfd p[2] = {{fd_, events, 0}, {cancelPipe_[0], POLLIN, 0}};
    // After a signal the loop asks the deadline again, so the wait is not restarted at its full
    // length.
    const int r = ::poll(p, 2, deadline.RemainingMs());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return kPollFailed;
    if (p[1].revents != 0 || cancelled_.load()) return kCancelled;
    return p[0].revents;
  }
}

bool DeviceCore::Pause(int ms, const Deadline& deadline) const {
  if (cancelled_.load()) return false;
  pollfd c{cancelPipe_[0], POLLIN, 0};
  ::poll(&c, 1, std::min(ms, deadline.RemainingMs()));
  return !cancelled_.load();
}

int DeviceCore::Fail(IoStatus status) {
  status_.store(status);
  return -1;
}

int DeviceCore::FailErrno(int error) {
  return Fail(StatusFromErrno(error));
}

int DeviceCore::FailRead(IoStatus status) {
  readStatus_.store(status);
  return -1;
}

int DeviceCore::FailReadErrno(int error) {
  return FailRead(StatusFromErrno(error));
}

}  // namespace platform
