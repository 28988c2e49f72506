#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A plain POSIX client end of the simulator's transports, independent of the
// product's port layer.
namespace simtest {

using Bytes = std::vector<std::uint8_t>;

class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool ConnectTcp(int port);
  bool OpenPty(const std::string& path);  // raw mode, as a serial port would be
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool Send(const Bytes& bytes);
  // Reads until `count` bytes came or `timeoutMs` passed.
  Bytes Read(size_t count, int timeoutMs);
  // Reads whatever arrives within `timeoutMs`.
  Bytes ReadFor(int timeoutMs);
  // True when the peer closed the link (or the link failed) within `timeoutMs`.
  bool WaitClosed(int timeoutMs);

  Bytes Exchange(const Bytes& request, size_t replyLength, int timeoutMs = 2000) {
    return Send(request) ? Read(replyLength, timeoutMs) : Bytes{};
  }

 private:
  int fd_ = -1;
  bool pty_ = false;
};

Bytes B(std::initializer_list<int> bytes);
Bytes Text(const std::string& s);
Bytes Cat(std::initializer_list<Bytes> parts);

}  // namespace simtest
