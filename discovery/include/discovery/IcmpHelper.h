#pragma once
#include <atomic>

#include "foundation/XString.h"
#include "platform/Icmp.h"
#include "platform/Socket.h"

// Holds the socket library and the printer's address text while the network
// port checks that the printer answers pings. Building it starts the socket
// library (logging "fail WSAStartup" when that fails; pinging goes on
// regardless); destroying it releases it. One thread at a time.
class CIcmpHelper {
 public:
  explicit CIcmpHelper(const XStringA& address);
  ~CIcmpHelper();
  CIcmpHelper(const CIcmpHelper&) = delete;
  CIcmpHelper& operator=(const CIcmpHelper&) = delete;

  // One echo request with an empty payload to the held address. Blocks at
  // most timeoutMs, less when cancel is raised (looked at every 50 ms) or
  // when the watched socket becomes readable (platform::SendEcho).
  platform::EchoReply SendEcho(int timeoutMs, const std::atomic<bool>* cancel = nullptr,
                               platform::SocketHandle watch = platform::kInvalidSocket) const;

  const XStringA& Address() const { return address_; }

 private:
  XStringA address_;
  platform::SocketHandle socket_ = platform::kInvalidSocket;  // none in this system
  bool started_ = false;
};
