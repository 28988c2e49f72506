#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Socket.h"

// A UDP socket with a fixed destination, and optionally a receive thread
// that hands every datagram that arrives to a handler.
//
// Threading: Open and Close on the owner's thread; Send from one thread at a
// time while the socket is open. The handler runs on the receive thread.
// Close stops the receive thread (at most about 100 ms) before it closes the
// socket.
class XUdpSocket {
 public:
  using ReplyHandler =
      std::function<void(std::uint32_t fromAddress, int fromPort, const std::uint8_t* bytes, int length)>;

  XUdpSocket();
  ~XUdpSocket();
  XUdpSocket(const XUdpSocket&) = delete;
  XUdpSocket& operator=(const XUdpSocket&) = delete;

  // Opens a UDP socket bound to localAddress (any free port), allowed to
  // broadcast, that sends to destination:port. With a handler, starts the
  // receive thread. False (and nothing open) on failure.
  bool Open(std::uint32_t localAddress, std::uint32_t destination, int port, ReplyHandler handler);

  // Sends length bytes to the destination: the count sent; 0 with no
  // socket, no bytes or length <= 0; -1 on failure (logged). Never blocks
  // long: a datagram is queued or refused.
  int Send(const std::uint8_t* bytes, int length);

  // Stops the receive thread, closes the socket, forgets the destination.
  void Close();

  bool IsClosed() const { return closed_; }
  int LocalPort() const;
  std::uint32_t Destination() const { return destination_; }
  int DestinationPort() const { return destinationPort_; }

 private:
  class ReceiveThread;

  platform::SocketHandle socket_ = platform::kInvalidSocket;
  std::uint32_t destination_ = 0;
  int destinationPort_ = 0;
  std::unique_ptr<ReceiveThread> receiver_;
  std::atomic<bool> stopReceiving_{false};
  bool noReceiveThread_ = true;
  bool closed_ = false;
};
