#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "SerialBaud.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct BaudEntry {
  int rate;
  speed_t code;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool BaudCode(int rate, speed_t& code) {
  for (const BaudEntry& e : kBauds) {
    if (e.rate == rate) {
      code = e.code;
      return true;
    }
  }
  return false;
}

void CloseQuietly(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

SerialDevice::SerialDevice() = default;

SerialDevice::~SerialDevice() {
  Close();
}

int SerialDevice::FailWith(int error) {
  lastError_.store(error);
  return -1;
}

bool SerialDevice::Open(const std::string& path) {
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (fd_ >= 0) return true;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    FailWith(errno);
    return false;
  }
  if (!::isatty(fd)) {
    FailWith(ENOTTY);
    ::close(fd);
    return false;
  }
  // Ask the driver to refuse further opens ("no sharing"); a pseudo-terminal
  // or a driver without the request simply goes on shared.
  ::ioctl(fd, TIOCEXCL);
  if (::pipe2(cancelPipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    FailWith(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  cancelled_.store(false);
  lastError_.store(0);
  return true;
}

bool SerialDevice::IsOpen() const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return fd_ >= 0;
}

std::uint64_t SerialDevice::DeviceNumber() const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_rdev;
}

void SerialDevice::Cancel() {
  std::shared_lock<std::shared_mutex> hold(lock_);
  cancelled_.store(true);
  if (cancelPipe_[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t r = ::write(cancelPipe_[1], &c, 1);
  }
}

void SerialDevice::Close() {
  Cancel();
  std::unique_lock<std::shared_mutex> hold(lock_);
  if (fd_ >= 0) ::ioctl(fd_, TIOCNXCL);
  CloseQuietly(fd_);
  CloseQuietly(cancelPipe_[0]);
  CloseQuietly(cancelPipe_[1]);
}

bool SerialDevice::Configure(const SerialConfig& config) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return FailWith(EBADF) == 0;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return FailWith(errno) == 0;
  // A rate outside the table is set on its own after the rest (termios2).
  speed_t speed = B38400;
  const bool standardRate = BaudCode(config.baud, speed);
  if (config.baud < 1) return FailWith(EINVAL) == 0;
  if (config.dataBits < 5 || config.dataBits > 8 || config.parity < 0 || config.parity > 4) {
    return FailWith(EINVAL) == 0;
  }
  // One and a half stop bits exist only with 5 data bits, where the UART
  // sends them for the two-stop-bits flag; elsewhere the line cannot do it.
  if (config.stopBits == 1 && config.dataBits != 5) return FailWith(EINVAL) == 0;

  // Raw bytes both ways: no echo, no line editing, no character translation.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IGNPAR);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CREAD | CLOCAL;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[config.dataBits - 5];
  switch (config.parity) {
    case 1:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      tio.c_cflag |= PARENB;
      break;
    case 3:
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 4:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  if (config.parity != 0) tio.c_iflag |= INPCK;
  if (config.stopBits != 0) tio.c_cflag |= CSTOPB;
  if (config.rtsCts) tio.c_cflag |= CRTSCTS;
  if (config.xonXoff) {
    tio.c_iflag |= IXON | IXOFF;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
  }
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return FailWith(errno) == 0;
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return FailWith(errno) == 0;
  if (!standardRate && !serialbaud::SetAnyRate(fd_, config.baud)) return FailWith(errno) == 0;

  // Raise the output lines the handshake wants; a device without modem lines
  // (a pseudo-terminal) refuses, which is fine.
  int set = 0;
  int clear = 0;
  (config.dtrOn ? set : clear) |= TIOCM_DTR;
  if (!config.rtsCts) (config.rtsOn ? set : clear) |= TIOCM_RTS;
  if (set != 0) ::ioctl(fd_, TIOCMBIS, &set);
  if (clear != 0) ::ioctl(fd_, TIOCMBIC, &clear);
  // A device without modem lines (a pseudo-terminal) has no DSR to wait for.
  int lines = 0;
  const bool hasLines = ::ioctl(fd_, TIOCMGET, &lines) == 0;
  dsrFlow_.store(config.dsrFlow && hasLines);
  return true;
}

void SerialDevice::Purge(bool input, bool output) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0 || (!input && !output)) return;
  ::tcflush(fd_, input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH));
}

bool SerialDevice::Drain(int timeoutMs) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return true;
  const auto start = Clock::now();
  for (;;) {
    int pending = 0;
    if (::ioctl(fd_, TIOCOUTQ, &pending) != 0 || pending <= 0) return true;
    if (cancelled_.load() || ElapsedMs(start) >= timeoutMs) return false;
    pollfd c{cancelPipe_[0], POLLIN, 0};
    ::poll(&c, 1, 10);
  }
}

int SerialDevice::Baud() {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return FailWith(EBADF);
  const int rate = serialbaud::CurrentRate(fd_);
  return rate < 0 ? FailWith(errno) : rate;
}

bool SerialDevice::GetModemLines(ModemLines& lines) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  lines = ModemLines{};
  if (fd_ < 0) return FailWith(EBADF) == 0;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
    // ENOTTY / EINVAL: the driver has no modem lines (pseudo-terminals).
    // Such a device counts as having its lines up; EIO means it hung up.
    if (errno == ENOTTY || errno == EINVAL) return true;
    return FailWith(errno) == 0;
  }
  lines.present = true;
  lines.cts = (bits & TIOCM_CTS) != 0;
  lines.dsr = (bits & TIOCM_DSR) != 0;
  lines.dcd = (bits & TIOCM_CD) != 0;
  lines.ring = (bits & TIOCM_RI) != 0;
  return true;
}

bool SerialDevice::HungUp() {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int SerialDevice::BytesWaiting() {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return FailWith(EBADF);
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return FailWith(errno);
  return n;
}

// Waits for events on the device or the cancel pipe, restarting after
// signals, never longer than timeoutMs in all.
bool SerialDevice::WaitReady(short events, int timeoutMs) {
  if (fd_ < 0 || cancelled_.load()) return false;
  const auto start = Clock::now();
  for (;;) {
    pollfd p[2] = {{fd_, events, 0}, {cancelPipe_[0], POLLIN, 0}};
    const int left = timeoutMs < 0 ? 0 : timeoutMs - ElapsedMs(start);
    const int r = ::poll(p, 2, left < 0 ? 0 : left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || cancelled_.load() || p[1].revents != 0) return false;
    return p[0].revents != 0;
  }
}

bool SerialDevice::WaitForInput(int timeoutMs) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return WaitReady(POLLIN, timeoutMs);
}

int SerialDevice::Read(void* buffer, int n, int timeoutMs) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return FailWith(EBADF);
  if (n <= 0 || buffer == nullptr) return 0;
  const auto start = Clock::now();
  for (;;) {
    // Readiness first. In raw mode without VMIN/VTIME a tty answers read()
    // with 0 both when nothing is waiting and when it hung up; only poll()
    // tells the two apart (POLLHUP).
    pollfd p[2] = {{fd_, POLLIN, 0}, {cancelPipe_[0], POLLIN, 0}};
    const int left = std::max(0, timeoutMs - ElapsedMs(start));
    const int ready = ::poll(p, 2, left);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return FailWith(errno);
    }
    if (cancelled_.load() || p[1].revents != 0) return 0;
    if ((p[0].revents & POLLIN) != 0) {
      const ssize_t r = ::read(fd_, buffer, static_cast<size_t>(n));
      if (r > 0) return static_cast<int>(r);
      if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return FailWith(errno);
    }
    if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return FailWith(EIO);
    if (ready == 0 || ElapsedMs(start) >= timeoutMs) return 0;
    // Ready but nothing came (another reader was first): wait a moment
    // rather than spin on the same readiness.
    pollfd c{cancelPipe_[0], POLLIN, 0};
    ::poll(&c, 1, 1);
  }
}

int SerialDevice::Write(const void* bytes, int n, int timeoutMs) {
  std::shared_lock<std::shared_mutex> hold(lock_);
  if (fd_ < 0) return FailWith(EBADF);
  const auto* p = static_cast<const unsigned char*>(bytes);
  int done = 0;
  const auto start = Clock::now();
  while (done < n && !cancelled_.load()) {
    // The driver has no DTR/DSR handshake: hold output while DSR is off.
    if (dsrFlow_.load()) {
      int bits = 0;
      if (::ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_DSR) == 0) {
        if (ElapsedMs(start) >= timeoutMs) break;
        pollfd c{cancelPipe_[0], POLLIN, 0};
        ::poll(&c, 1, 10);
        continue;
      }
    }
    const ssize_t r = ::write(fd_, p + done, static_cast<size_t>(n - done));
    if (r > 0) {
      done += static_cast<int>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      FailWith(errno);
      return done > 0 ? done : -1;
    }
    const int left = timeoutMs - ElapsedMs(start);
    if (left <= 0) break;
    WaitReady(POLLOUT, left);
  }
  return done;
}

}  // namespace platform
