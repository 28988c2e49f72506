#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "platform/Device.h"
#include "platform/Socket.h"

namespace classic {

// The older build's TCP/IP connection as a device of the platform contract:
// opened by "address:port" (an IPv4 address in dotted form), read and
// written with deadlines over a non-blocking socket. The older build
// connects a blocking socket and reads without a time-out; here the connect
// is bounded by kConnectTimeoutMs and every read and write by its deadline.
// Threading: one caller at a time, Cancel from any thread.
class TcpDevice final : public platform::Device {
 public:
  static constexpr int kConnectTimeoutMs = 5000;

  TcpDevice() = default;
  ~TcpDevice() override;

  platform::IoStatus Open(const std::string& path) override;
  bool IsOpen() const override;
  void Cancel() override;
  void Close() override;
  [[nodiscard]] int Read(void* buffer, int n, platform::Deadline deadline) override;
  [[nodiscard]] int Write(const void* bytes, int n, platform::Deadline deadline) override;
  platform::IoStatus LastStatus() const override;
  platform::IoStatus LastReadStatus() const override;

 private:
  int Finish(platform::IoResult result, int osError, int count);
  int FinishRead(platform::IoResult result, int osError, int count);

  mutable std::mutex lock_;
  platform::SocketHandle socket_ = platform::kInvalidSocket;  // guarded by lock_ for Open/Close
  bool started_ = false;
  std::atomic<bool> cancelled_{false};
  platform::IoStatus status_{};      // the last open or write
  platform::IoStatus readStatus_{};  // the last read
};

}  // namespace classic
