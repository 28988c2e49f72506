#include "RawClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace simtest {

namespace {
using Clock = std::chrono::steady_clock;
// Milliseconds left until end, clamped to 0 so that poll returns at once after the deadline
// instead of getting a negative timeout, which would make it wait without limit.
int Remaining(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}
}  // namespace

RawClient::~RawClient() {
  Close();
}

void RawClient::Close() {
  // Safe to call twice: after the first call fd_ is -1 and nothing is closed again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawClient::ConnectTcp(int port) {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  // The connect is made while the socket still blocks; it is switched to non-blocking only
  // afterwards.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return false;
  }
  int one = 1;
  // TCP_NODELAY sends each short command at once instead of holding it back to merge with later
  // data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fd_ = fd;
  pty_ = false;
  return true;
}

bool RawClient::OpenPty(const std::string& path) {
  Close();
  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  termios tio{};
  tcgetattr(fd, &tio);
  // Raw mode turns off line editing, echo and character translation, so bytes pass unchanged in
  // both directions.
  cfmakeraw(&tio);
  cfsetspeed(&tio, B115200);
  tcsetattr(fd, TCSANOW, &tio);
  fd_ = fd;
  pty_ = true;
  return true;
}

// Sends all bytes within 2 s. Short writes continue from where they stopped; EAGAIN and EINTR wait
// up to 10 ms for writability; any other error or a zero return gives false.
bool RawClient::Send(const Bytes& bytes) {
  size_t done = 0;
  auto end = Clock::now() + std::chrono::milliseconds(2000);
  while (fd_ >= 0 && done < bytes.size()) {
    ssize_t r = pty_ ? ::write(fd_, bytes.data() + done, bytes.size() - done)
                     : ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r > 0) {
      done += static_cast<size_t>(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (Clock::now() > end) return false;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    } else {
      return false;
    }
  }
  return done == bytes.size();
}

// May return fewer than count bytes: it stops at the deadline, at end of file or on an error. Each
// read asks for at most the bytes still missing, so anything beyond count stays queued for the
// next call.
Bytes RawClient::Read(size_t count, int timeoutMs) {
  Bytes out;
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0 && out.size() < count) {
    pollfd p{fd_, POLLIN, 0};
    int left = Remaining(end);
    if (::poll(&p, 1, left) <= 0) break;
    std::uint8_t buf[4096];
    ssize_t r = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
    if (r > 0) {
      out.insert(out.end(), buf, buf + r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      break;
    }
  }
  return out;
}

Bytes RawClient::ReadFor(int timeoutMs) {
  // The 1 MiB cap (1u << 20) is never reached in practice, so this reads until the timeout passes
  // or the link ends.
  return Read(1u << 20, timeoutMs);
}

// Any data that arrives meanwhile is read and thrown away; the result is false only when the
// deadline passes with the link still up.
bool RawClient::WaitClosed(int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    int left = Remaining(end);
    if (::poll(&p, 1, left) <= 0) return false;
    // A hangup or error flag counts as closed even when poll also reports readable data.
    if (p.revents & (POLLHUP | POLLERR)) return true;
    std::uint8_t buf[256];
    ssize_t r = ::read(fd_, buf, sizeof buf);
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return true;
}

Bytes B(std::initializer_list<int> bytes) {
  Bytes out;
  // Each value is cut to its low 8 bits, so 0x1FF would become 0xFF.
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace simtest
