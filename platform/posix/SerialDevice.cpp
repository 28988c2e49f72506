#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "DeviceCore.h"
#include "SerialBaud.h"

namespace platform {
namespace {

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

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

}  // namespace

struct SerialDevice::Impl {
  DeviceCore core;
  std::atomic<bool> dsrFlow{false};

  // Records a failure of a call that answers true or false.
  bool Refuse(int error) { return core.FailErrno(error) == 0; }
};

SerialDevice::SerialDevice() : impl_(std::make_unique<Impl>()) {}

SerialDevice::~SerialDevice() {
  Close();
}

IoStatus SerialDevice::Open(const std::string& path) {
  DeviceCore& core = impl_->core;
  Exclusive hold(core.Lock());
  if (core.IsOpen()) return IoStatus{};
  const int fd = core.OpenNode(path);
  if (fd < 0) return core.Status();
  if (!::isatty(fd)) {
    ::close(fd);
    core.FailErrno(ENOTTY);
    return core.Status();
  }
  // Ask the driver to refuse further opens ("no sharing"); a pseudo-terminal
  // or a driver without the request simply goes on shared.
  ::ioctl(fd, TIOCEXCL);
  return core.Attach(fd);
}

bool SerialDevice::IsOpen() const {
  Shared hold(impl_->core.Lock());
  return impl_->core.IsOpen();
}

IoStatus SerialDevice::LastStatus() const {
  return impl_->core.Status();
}

IoStatus SerialDevice::LastReadStatus() const {
  return impl_->core.ReadStatus();
}

std::uint64_t SerialDevice::DeviceNumber() const {
  Shared hold(impl_->core.Lock());
  struct stat st {};
  if (!impl_->core.IsOpen() || ::fstat(impl_->core.Fd(), &st) != 0) return 0;
  return st.st_rdev;
}

void SerialDevice::Cancel() {
  impl_->core.Cancel();
}

void SerialDevice::Close() {
  DeviceCore& core = impl_->core;
  core.Cancel();
  Exclusive hold(core.Lock());
  if (core.IsOpen()) ::ioctl(core.Fd(), TIOCNXCL);
  core.Detach();
}

bool SerialDevice::Configure(const SerialConfig& config) {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return impl_->Refuse(EBADF);
  const int fd = impl_->core.Fd();
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return impl_->Refuse(errno);
  // A rate outside the table is set on its own after the rest (termios2).
  speed_t speed = B38400;
  const bool standardRate = BaudCode(config.baud, speed);
  if (config.baud < 1) return impl_->Refuse(EINVAL);
  if (config.dataBits < 5 || config.dataBits > 8 || config.parity < 0 || config.parity > 4) {
    return impl_->Refuse(EINVAL);
  }
  // One and a half stop bits exist only with 5 data bits, where the UART
  // sends them for the two-stop-bits flag; elsewhere the line cannot do it.
  if (config.stopBits == 1 && config.dataBits != 5) return impl_->Refuse(EINVAL);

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
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return impl_->Refuse(errno);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return impl_->Refuse(errno);
  if (!standardRate && !serialbaud::SetAnyRate(fd, config.baud)) return impl_->Refuse(errno);

  // Raise the output lines the handshake wants; a device without modem lines
  // (a pseudo-terminal) refuses, which is fine.
  int set = 0;
  int clear = 0;
  (config.dtrOn ? set : clear) |= TIOCM_DTR;
  if (!config.rtsCts) (config.rtsOn ? set : clear) |= TIOCM_RTS;
  if (set != 0) ::ioctl(fd, TIOCMBIS, &set);
  if (clear != 0) ::ioctl(fd, TIOCMBIC, &clear);
  // A device without modem lines (a pseudo-terminal) has no DSR to wait for.
  int lines = 0;
  const bool hasLines = ::ioctl(fd, TIOCMGET, &lines) == 0;
  impl_->dsrFlow.store(config.dsrFlow && hasLines);
  return true;
}

void SerialDevice::Purge(bool input, bool output) {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen() || (!input && !output)) return;
  ::tcflush(impl_->core.Fd(), input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH));
}

bool SerialDevice::Drain(Deadline deadline) {
  const DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return true;
  for (;;) {
    int pending = 0;
    if (::ioctl(core.Fd(), TIOCOUTQ, &pending) != 0 || pending <= 0) return true;
    if (core.Cancelled() || deadline.Expired()) return false;
    core.Pause(10, deadline);
  }
}

int SerialDevice::Baud() {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return impl_->core.FailErrno(EBADF);
  const int rate = serialbaud::CurrentRate(impl_->core.Fd());
  return rate < 0 ? impl_->core.FailErrno(errno) : rate;
}

bool SerialDevice::GetModemLines(ModemLines& lines) {
  Shared hold(impl_->core.Lock());
  lines = ModemLines{};
  if (!impl_->core.IsOpen()) return impl_->Refuse(EBADF);
  int bits = 0;
  if (::ioctl(impl_->core.Fd(), TIOCMGET, &bits) != 0) {
    // ENOTTY / EINVAL: the driver has no modem lines (pseudo-terminals).
    // Such a device counts as having its lines up; EIO means it hung up.
    if (errno == ENOTTY || errno == EINVAL) return true;
    return impl_->Refuse(errno);
  }
  lines.present = true;
  lines.cts = (bits & TIOCM_CTS) != 0;
  lines.dsr = (bits & TIOCM_DSR) != 0;
  lines.dcd = (bits & TIOCM_CD) != 0;
  lines.ring = (bits & TIOCM_RI) != 0;
  return true;
}

bool SerialDevice::HungUp() {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return true;
  pollfd p{impl_->core.Fd(), POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int SerialDevice::BytesWaiting() {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return impl_->core.FailErrno(EBADF);
  int n = 0;
  if (::ioctl(impl_->core.Fd(), FIONREAD, &n) != 0) return impl_->core.FailErrno(errno);
  return n;
}

bool SerialDevice::WaitForInput(Deadline deadline) {
  Shared hold(impl_->core.Lock());
  return impl_->core.Wait(POLLIN, deadline) > 0;
}

int SerialDevice::Read(void* buffer, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.FailRead({IoResult::Gone, EBADF});
  if (n <= 0 || buffer == nullptr) return 0;
  for (;;) {
    // Readiness first. In raw mode without VMIN/VTIME a tty answers read()
    // with 0 both when nothing is waiting and when it hung up; only poll()
    // tells the two apart (POLLHUP).
    const int events = core.Wait(POLLIN, deadline);
    if (events == DeviceCore::kPollFailed) return core.FailReadErrno(errno);
    if (events == DeviceCore::kCancelled) {
      core.SetReadStatus(StatusOf(IoResult::Cancelled));
      return 0;
    }
    if ((events & POLLIN) != 0) {
      const ssize_t r = ::read(core.Fd(), buffer, static_cast<size_t>(n));
      if (r > 0) {
        core.SetReadStatus(IoStatus{});
        return static_cast<int>(r);
      }
      if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return core.FailReadErrno(errno);
    }
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) return core.FailReadErrno(EIO);
    if (events == 0 || deadline.Expired()) {
      core.SetReadStatus(IoStatus{});
      return 0;
    }
    // Ready but nothing came (another reader was first): wait a moment
    // rather than spin on the same readiness.
    core.Pause(1, deadline);
  }
}

int SerialDevice::Write(const void* bytes, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.Fail({IoResult::Gone, EBADF});
  const auto* p = static_cast<const unsigned char*>(bytes);
  int done = 0;
  while (done < n && !core.Cancelled()) {
    // The driver has no DTR/DSR handshake: hold output while DSR is off.
    if (impl_->dsrFlow.load()) {
      int bits = 0;
      if (::ioctl(core.Fd(), TIOCMGET, &bits) == 0 && (bits & TIOCM_DSR) == 0) {
        if (deadline.Expired()) break;
        core.Pause(10, deadline);
        continue;
      }
    }
    const ssize_t r = ::write(core.Fd(), p + done, static_cast<size_t>(n - done));
    if (r > 0) {
      done += static_cast<int>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return core.FailWriteErrno(errno, done);
    if (deadline.Expired()) break;
    core.Wait(POLLOUT, deadline);
  }
  return core.EndWrite(done, n);
}

}  // namespace platform
