#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A pseudo-terminal: its slave is a real tty (COM links can name it, a port
// can open it) and the test plays the far end on the master.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 && ptsname_r(master_, name, sizeof name) == 0)
      slave_ = name;
  }
  virtual ~Pty() { Close(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& Slave() const { return slave_; }
  void Send(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t r = ::write(master_, bytes.data(), bytes.size());
  }
  // The far end goes away: the slave side hangs up.
  virtual void Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 protected:
  int master_ = -1;
  std::string slave_;
};

// A pseudo-terminal whose master never sees a hang-up between the opens of
// the port under test (a slave is kept open) and is read without blocking:
// the test plays the printer byte for byte.
class RawPty : public Pty {
 public:
  RawPty() {
    if (slave_.empty()) return;
    held_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~RawPty() override { Close(); }
  void Close() override {
    if (held_ >= 0) ::close(held_);
    held_ = -1;
    Pty::Close();
  }
  // Passes bytes through unchanged both ways, for ports that do not set up
  // the line themselves.
  void MakeRaw() const {
    termios t{};
    if (tcgetattr(held_, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(held_, TCSANOW, &t);
  }
  using Pty::Send;
  void Send(const std::vector<std::uint8_t>& bytes) const {
    Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Everything the port sent within ms.
  std::vector<std::uint8_t> Receive(int ms = 200) const {
    std::vector<std::uint8_t> out;
    ReadFor(ms, SIZE_MAX, out);
    return out;
  }
  // What the port sent, once want bytes have come or after ms.
  std::string ReceiveText(std::size_t want, int ms = 2000) const {
    std::vector<std::uint8_t> out;
    ReadFor(ms, want, out);
    return std::string(out.begin(), out.end());
  }

 private:
  void ReadFor(int ms, std::size_t want, std::vector<std::uint8_t>& out) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN) != 0) {
        std::uint8_t b[256];
        const ssize_t n = ::read(master_, b, sizeof b);
        if (n > 0) out.insert(out.end(), b, b + n);
      }
    }
  }

  int held_ = -1;
};
