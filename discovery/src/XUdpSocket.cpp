/*
 * Wraps one UDP socket bound to a local address that sends to a fixed destination and port with
 * broadcast allowed. When given a reply handler, it also receives on a thread of its own. Open
 * replaces whatever the object held, binds the socket and starts the ReceiveThread. Close stops
 * that thread before it closes the handle, and the destructor calls Close. The socket handle and
 * the stop flag are shared between the object and its thread.
 */
#include "discovery/XUdpSocket.h"

#include "foundation/TraceLog.h"
#include "foundation/XThread.h"

namespace {
constexpr int kReceiveSliceMs = 100;
constexpr int kLargestDatagram = 2048;
}  // namespace

// Waits for datagrams in short slices so that Close ends it quickly.
class XUdpSocket::ReceiveThread : public XThread {
 public:
  ReceiveThread(platform::SocketHandle s, std::atomic<bool>& stop, ReplyHandler handler)
      : socket_(s), stop_(stop), handler_(std::move(handler)) {
    SetName("UdpReceiveThread");
    // With interval 0, passes follow one another at once, each waiting at most kReceiveSliceMs for
    // a datagram.
    SetInterval(0);
  }
  ~ReceiveThread() override {
    Quit();
    Join();
  }

 protected:
  void RunOnce() override {
    std::uint8_t buffer[kLargestDatagram];
    std::uint32_t from = 0;
    int fromPort = 0;
    int n = 0;
    int osError = 0;
    const platform::SocketResult r =
        platform::ReceiveFrom(socket_, buffer, sizeof buffer, kReceiveSliceMs, &n, &from, &fromPort, &osError);
    // Empty datagrams, and those that arrive once stopping has begun, are dropped.
    if (r == platform::SocketResult::Ok && n > 0 && !stop_.load() && handler_) handler_(from, fromPort, buffer, n);
    // A broken socket must not spin.
    if (r != platform::SocketResult::Ok && r != platform::SocketResult::TimedOut) WaitForStop(kReceiveSliceMs);
  }

 private:
  platform::SocketHandle socket_;
  std::atomic<bool>& stop_;
  ReplyHandler handler_;
};

XUdpSocket::XUdpSocket() = default;

XUdpSocket::~XUdpSocket() {
  Close();
}

bool XUdpSocket::Open(std::uint32_t localAddress, std::uint32_t destination, int port, ReplyHandler handler) {
  // Opening again first closes the previous socket and its thread.
  Close();
  int osError = 0;
  platform::SocketHandle s = platform::kInvalidSocket;
  if (platform::OpenUdpSocket(&s, &osError) != platform::SocketResult::Ok) return false;
  // Port 0 lets the system choose the local port; LocalPort reports which one it chose.
  if (platform::BindSocket(s, localAddress, 0, &osError) != platform::SocketResult::Ok) {
    platform::CloseSocket(s, nullptr);
    return false;
  }
  platform::SetBroadcast(s, true, nullptr);
  socket_ = s;
  destination_ = destination;
  destinationPort_ = port;
  closed_ = false;
  stopReceiving_ = false;
  // Without a handler, no receive thread runs and replies are never read.
  noReceiveThread_ = !handler;
  if (handler) {
    receiver_ = std::make_unique<ReceiveThread>(socket_, stopReceiving_, std::move(handler));
    receiver_->Start();
  }
  return true;
}

int XUdpSocket::Send(const std::uint8_t* bytes, int length) {
  // Returns 0 when there is no socket or nothing to send, -1 when the send fails, and otherwise
  // the number of bytes sent.
  if (socket_ == platform::kInvalidSocket || bytes == nullptr || length <= 0) return 0;
  static const char* const kOp = "XUdpSocket::Send";
  int n = 0;
  int osError = 0;
  const platform::SocketResult r =
      platform::SendTo(socket_, bytes, length, destination_, destinationPort_, &n, &osError);
  if (r != platform::SocketResult::Ok) {
    XStringA text;
    text.Format("Error :(%d)", osError);
    TRV_ERROR(kTraceGeneral, kOp, "%s ", text);
    // What the send met, in words, after the system's error code.
    TRV_INFO(kTraceGeneral, kOp, "sendto failed: %s (%d)", platform::SocketResultName(r), osError);
    return -1;
  }
  return n;
}

void XUdpSocket::Close() {
  if (receiver_) {
    // The flag is set before the join, so a datagram received in the meantime is not handed on.
    // The thread is joined before the handle is closed under it.
    stopReceiving_ = true;
    receiver_->Quit();
    receiver_->Join();
    receiver_.reset();
  }
  if (socket_ != platform::kInvalidSocket) {
    platform::CloseSocket(socket_, nullptr);
    socket_ = platform::kInvalidSocket;
    closed_ = true;
  }
  destination_ = 0;
  destinationPort_ = 0;
  noReceiveThread_ = true;
}

int XUdpSocket::LocalPort() const {
  int port = 0;
  if (socket_ == platform::kInvalidSocket ||
      platform::LocalPort(socket_, &port, nullptr) != platform::SocketResult::Ok) {
    // -1 when the socket is not open or its port cannot be read.
    return -1;
  }
  return port;
}
