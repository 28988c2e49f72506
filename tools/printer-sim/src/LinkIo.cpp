// Reading from and writing to one link, pty master or TCP connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "SimulatorImpl.h"

namespace printersim {

void SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void Simulator::Impl::ReadLink(Link& link) {
  std::uint8_t buf[65536];
  // A stalled link is read no further, even in the middle of a burst.
  for (int rounds = 0; rounds < 64 && link.fd >= 0 && !link.stalled; ++rounds) {
    ssize_t r = link.pty ? ::read(link.fd, buf, sizeof buf) : ::recv(link.fd, buf, sizeof buf, 0);
    if (r == 1 && buf[0] == 0x00 && !link.pty && options.takeNullProbes && link.pending.empty()) {
      // A lone zero byte on a TCP link is the network port's liveness probe.
      std::lock_guard<std::mutex> lock(m);
      ++nullProbes;
      continue;
    }
    if (r > 0) {
      Feed(link, buf, static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (r < 0 && link.pty && errno == EIO) return;  // no slave open at the moment
    if (!link.pty) {                                // orderly close or reset by the peer
      CloseFd(link.fd);
      link.closed = true;
      ++generation;
    }
    return;
  }
}

bool Simulator::Impl::WriteAll(Link& link, const std::uint8_t* p, size_t n) {
  auto deadline = Clock::now() + std::chrono::milliseconds(2000);
  size_t done = 0;
  while (done < n && !stop && link.fd >= 0) {
    ssize_t r = link.pty ? ::write(link.fd, p + done, n - done) : ::send(link.fd, p + done, n - done, MSG_NOSIGNAL);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= deadline) return false;  // the peer does not read: drop the reply
      pollfd pfd{link.fd, POLLOUT, 0};
      ::poll(&pfd, 1, 20);
      continue;
    }
    return false;
  }
  return done == n;
}

void Simulator::Impl::DropLinkLocked(Link& link) {
  if (link.pty) {
    ClosePty();
    OpenPty();
  } else {
    CloseFd(link.fd);
    link.closed = true;
    ++generation;
  }
}

}  // namespace printersim
