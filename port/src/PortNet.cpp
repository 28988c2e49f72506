#include "port/PortNet.h"

#include <algorithm>
#include <optional>

#include "NetLinkRules.h"
#include "discovery/IcmpHelper.h"
#include "discovery/NetHelper.h"
#include "discovery/TRVUdpScanner.h"
#include "foundation/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"

namespace {

constexpr int kPingTimeoutMs = 2000;
constexpr int kKeepAliveMs = 1000;
// Slices of the connect wait: a port being closed waits at most one.
constexpr int kConnectSliceMs = 20;

// What a failed socket call met, in words, after the line that gives the
// system's error code: "recv failed: connection reset (104)".
void TraceSocketFailure(int channel, const char* op, const char* call, platform::SocketResult result, int osError) {
  TRV_INFO(channel, op, "%s failed: %s (%d)", call, platform::SocketResultName(result), osError);
}

// What an echo request met, as the liveness rules take it: a reply counts
// only from the printer's own address.
NetLinkRules::Echo EchoOf(const platform::EchoReply& reply, std::uint32_t printer) {
  switch (reply.result) {
    case platform::EchoResult::Cancelled:
      return NetLinkRules::Echo::Cancelled;
    case platform::EchoResult::Interrupted:
      return NetLinkRules::Echo::Interrupted;
    case platform::EchoResult::Unavailable:
      return NetLinkRules::Echo::Unavailable;
    case platform::EchoResult::Reply:
      return reply.from == printer ? NetLinkRules::Echo::Answered : NetLinkRules::Echo::Unanswered;
    case platform::EchoResult::TimedOut:
    case platform::EchoResult::Error:
      break;
  }
  return NetLinkRules::Echo::Unanswered;
}

}  // namespace

CPortNet::CPortNet() : rules_(std::make_unique<NetLinkRules>()) {
  readInterval = 100;
  writeStallLimitMs = writeWindowMs_;
  // ReadPort waits in the socket (read time-out) or sleeps itself on every
  // path, so the thread needs no pause of its own and bytes are taken as
  // soon as they arrive.
  readWaitsInDevice = true;
  int osError = 0;
  const platform::SocketResult started = platform::StartSocketLibrary(&osError);
  libraryStarted_ = started == platform::SocketResult::Ok;
  if (!libraryStarted_) {
    TRV_ERROR(portId, "CPortNet::CPortNet", "-fail to WSAStartup");
    TraceSocketFailure(portId, "CPortNet::CPortNet", "socket library start", started, osError);
  }
  scanner_ = std::make_unique<CTRVUdpScanner>();
}

CPortNet::~CPortNet() {
  // The port may be destroyed while open: stop the read thread before the
  // socket and the members it uses go away.
  Quit();
  {
    std::lock_guard<std::mutex> g(socketLock_);
    if (socket_ != platform::kInvalidSocket) platform::ShutdownSocket(socket_, nullptr);
  }
  Join();
  CloseSocket(false);
  scanner_.reset();
  if (libraryStarted_) platform::StopSocketLibrary();
}

void CPortNet::SetUsePingCheck(bool use) {
  usePingCheck_ = use;
}

void CPortNet::SetAliveCheckOption(int connectTimeoutMs, int pingReplyLimitMs, int pingAttempts) {
  connectTimeoutMs_ = connectTimeoutMs;
  pingReplyLimitMs_ = pingReplyLimitMs;
  pingAttempts_ = pingAttempts;
  aliveOptionsSet_ = true;
}

void CPortNet::SetWriteRetryOption(int waitMs, int totalMs) {
  writeWaitMs_ = waitMs;
  writeWindowMs_ = totalMs;
  // A write that the printer does not take ends within the window, however
  // many pieces it has.
  writeStallLimitMs = totalMs;
}

void CPortNet::SetReadTimeout(int ms) {
  readTimeoutMs_ = ms;
}

bool CPortNet::ParsePortName(const XStringA& portName, XStringA& address, int& tcpPort) {
  const int colon = portName.Find(':');
  address = colon < 0 ? portName : portName.Left(colon);
  tcpPort = kDefaultTcpPort;
  // A number beyond int, or a port above 65535, would silently reach
  // another TCP port: refused.
  if (colon >= 0 && !portName.Mid(colon + 1).ToIntChecked(tcpPort)) return false;
  return CNetHelper::IsValidAddress(address) && tcpPort > 0 && tcpPort <= 65535;
}

bool CPortNet::CreateDeviceOption(int portType, const XStringA& portName) {
  (void)portType;
  XStringA address;
  int port = kDefaultTcpPort;
  if (!ParsePortName(portName, address, port)) {
    m_physicalPortName.Empty();
    TRV_ERROR(portId, "CPortNet::CreateDeviceOption", "Invalid port name : %@", portName);
    return false;
  }
  m_physicalPortName = address;
  tcpPort_ = port;
  return true;
}

bool CPortNet::SetNonBlockingSocket() {
  static const char* const kOp = "CPortNet::SetNonBlockingSocket";
  int osError = 0;
  const platform::SocketResult r = platform::SetNonBlocking(socket_, true, &osError);
  if (r == platform::SocketResult::Ok) return true;
  TRV_ERROR(portId, kOp, "ioctlsocket FIONBIO mode 1 error=%d", osError);
  TraceSocketFailure(portId, kOp, "non-blocking mode", r, osError);
  return false;
}

bool CPortNet::SetTcpNoDelay() {
  static const char* const kOp = "CPortNet::SetTcpNoDelay";
  int osError = 0;
  const platform::SocketResult r = platform::SetTcpNoDelay(socket_, true, &osError);
  if (r == platform::SocketResult::Ok) return true;
  TRV_ERROR(portId, kOp, "setsockopt(TCP_NODELAY) failed with error code %d", osError);
  TraceSocketFailure(portId, kOp, "no-delay option", r, osError);
  return false;
}

bool CPortNet::SetKeepAlive() {
  static const char* const kOp = "CPortNet::SetKeepAlive";
  int osError = 0;
  const platform::SocketResult r = platform::SetKeepAlive(socket_, true, kKeepAliveMs, kKeepAliveMs, &osError);
  if (r == platform::SocketResult::Ok) return true;
  TRV_ERROR(portId, kOp, "WSAIotcl(SIO_KEEPALIVE_VALS) failed with error code %d", osError);
  TraceSocketFailure(portId, kOp, "keep-alive option", r, osError);
  return false;
}

bool CPortNet::AddFDCloseEventSelect() {
  // A close from the printer is read from the socket's own state
  // (ReceiveFINPacket), so arming the watch cannot fail here.
  closeEventSelected_ = true;
  return true;
}

bool CPortNet::CheckWriteFD() {
  static const char* const kOp = "CPortNet::CheckWriteFD";
  // Wait for the connect in slices, so that a port being closed does not
  // wait out the whole connect time-out.
  const platform::Deadline connectBy = platform::Deadline::After(connectTimeoutMs_);
  for (;;) {
    const int left = connectBy.RemainingMs();
    int osError = 0;
    const platform::SocketResult r =
        platform::WaitConnected(socket_, std::max(0, std::min(left, kConnectSliceMs)), &osError);
    // A connect to a printer address on this computer whose TCP port is free
    // can meet itself; that is no printer.
    if (r == platform::SocketResult::Ok && !platform::IsConnectedToItself(socket_)) return true;
    if (r == platform::SocketResult::TimedOut && left > kConnectSliceMs && !m_bTerminateThread.load()) continue;
    if (r == platform::SocketResult::Other && osError != 0) {
      TRV_ERROR(portId, kOp, "select error:GLE[%d]", osError);
    } else {
      TRV_ERROR(portId, kOp, "FD_ISSET return fail");
    }
    if (r != platform::SocketResult::Ok) TraceSocketFailure(portId, kOp, "connect", r, osError);
    return false;
  }
}

bool CPortNet::ConnectSocket() {
  static const char* const kOp = "CPortNet::ConnectSocket";
  // A socket left over from a failed probe or send is released first.
  if (socket_ != platform::kInvalidSocket) CloseSocket(true);

  int osError = 0;
  platform::SocketHandle s = platform::kInvalidSocket;
  const platform::SocketResult opened = platform::OpenTcpSocket(&s, &osError);
  if (opened != platform::SocketResult::Ok) {
    TRV_ERROR(portId, kOp, "-SOCKET_ERROR=%d", osError);
    TraceSocketFailure(portId, kOp, "socket", opened, osError);
    return false;
  }
  {
    std::lock_guard<std::mutex> g(socketLock_);
    socket_ = s;
  }
  if (!SetNonBlockingSocket()) {
    CloseSocket(true);
    return false;
  }
  SetTcpNoDelay();

  const platform::SocketResult r =
      platform::StartConnect(socket_, CNetHelper::ToAddress(m_physicalPortName), tcpPort_, &osError);
  if (r != platform::SocketResult::Ok && r != platform::SocketResult::InProgress &&
      r != platform::SocketResult::WouldBlock) {
    TRV_ERROR(portId, kOp, "-(blocking mode=%d) : WSAGetLastError=%d", 0, osError);
    TraceSocketFailure(portId, kOp, "connect", r, osError);
    CloseSocket(true);
    return false;
  }
  if (SleepUnlessClosing(100)) {
    CloseSocket(true);
    return false;
  }
  if (!AddFDCloseEventSelect()) {
    TRV_ERROR(portId, "CPortNet::AddFDCloseEventSelect", "error=%d", 0);
    CloseSocket(true);
    return false;
  }
  if (!CheckWriteFD()) {
    CloseSocket(false);
    return false;
  }
  if (!SetKeepAlive()) {
    CloseSocket(true);
    return false;
  }
  return true;
}

void CPortNet::CloseSocket(bool quick) {
  static const char* const kOp = "CPortNet::CloseSocket";
  // Take the handle away under the lock (a write in progress finishes
  // first); the close itself happens outside it.
  platform::SocketHandle s = platform::kInvalidSocket;
  {
    std::lock_guard<std::mutex> g(socketLock_);
    s = socket_;
    socket_ = platform::kInvalidSocket;
  }
  closeEventSelected_ = false;
  if (s == platform::kInvalidSocket) return;
  int osError = 0;
  // A connection is ended in order and never with a lingering close: with
  // lingering on, Linux blocks close() for as long as a stalled printer
  // leaves bytes unsent, and ClosePort would wait for it. The system still
  // delivers those bytes after the handle is gone. Quick: no connection was
  // made, nothing to deliver.
  const platform::SocketResult r =
      quick ? platform::CloseSocket(s, &osError) : platform::CloseSocketGracefully(s, &osError);
  if (r != platform::SocketResult::Ok) {
    TRV_ERROR(portId, kOp, "error closesocket WSAGetLastError=%d", osError);
    TraceSocketFailure(portId, kOp, "close", r, osError);
  }
}

bool CPortNet::ReceiveFINPacket() {
  if (socket_ == platform::kInvalidSocket || !closeEventSelected_) return false;
  int osError = 0;
  if (!platform::PeerClosed(socket_, &osError)) return false;
  TRV_INFO(portId, "CPortNet::ReceiveFINPacket", "receive FIN packet=%d", osError);
  return true;
}

bool CPortNet::OpenPort() {
  static const char* const kOp = "CPortNet::OpenPort";
  CPortInterface::OpenPort();
  // A stop request left over from the last close must not cut this connect short.
  m_bTerminateThread = false;
  bool connected = !m_physicalPortName.IsEmpty() && ConnectSocket();
  if (connected) {
    // A printer that still holds an earlier connection may accept a new one
    // and close it at once; the second attempt then gets through.
    platform::SleepMs(200);
    if (ReceiveFINPacket()) {
      CloseSocket(false);
      platform::SleepMs(1000);
      TRV_INFO(portId, kOp, "second call");
      connected = ConnectSocket();
    }
  }
  if (!connected) {
    TRV_ERROR(portId, kOp, "-fail to connected. retry(%d)", 1);
    return false;
  }
  rules_->SetOptions({pingAttempts_.load(), pingReplyLimitMs_.load(), pingIntervalMs_, nullByteIntervalMs_});
  rules_->Opened();
  m_bOpen = true;
  m_bIsAlive = true;
  reconnectPending_ = false;
  connectStatus = ConnectStatusOnline;
  TRV_INFO(portId, kOp, "-Success");
  StartReadThread();
  CheckConnectionMode();
  return true;
}

void CPortNet::ClosePort() {
  if (scanner_) {
    scanner_->Stop();
    scanner_->ResetState();
  }
  // Ask the read thread to stop and wake it if it waits on the socket; the
  // socket is closed only after the thread has gone, so that it never uses
  // a closed (or reused) handle.
  Quit();
  m_bOpen = false;
  m_bIsAlive = false;
  reconnectPending_ = false;
  {
    std::lock_guard<std::mutex> g(socketLock_);
    if (socket_ != platform::kInvalidSocket) platform::ShutdownSocket(socket_, nullptr);
  }
  TRV_INFO(portId, "CPortNet::ClosePort", "-Success");
  CPortInterface::ClosePort();
  Join();
  CloseSocket(false);
  m_bOpen = false;
}

int CPortNet::ReadPortAvailable() {
  std::lock_guard<std::mutex> g(socketLock_);
  if (socket_ == platform::kInvalidSocket) return 0;
  int count = 0;  // stays 0 when the system cannot tell
  platform::BytesAvailable(socket_, &count, nullptr);
  return count;
}

int CPortNet::HeardMs() const {
  if (socket_ == platform::kInvalidSocket) return NetLinkRules::kNoConnection;
  const int heard = platform::MsSincePeerHeard(socket_);
  return heard < 0 ? NetLinkRules::kNotTold : heard;
}

bool CPortNet::CheckAlive() {
  static const char* const kOp = "CPortNet::ReadPort";
  using Liveness = NetLinkRules::Liveness;
  rules_->SetOptions({pingAttempts_.load(), pingReplyLimitMs_.load(), pingIntervalMs_, nullByteIntervalMs_});
  rules_->BeginAliveCheck();
  std::unique_ptr<CIcmpHelper> icmp;  // made only when a ping is sent
  Liveness step = Liveness::Keep;
  while (!m_bTerminateThread.load()) {
    step = rules_->NextPing(platform::TickCountMs(), HeardMs());
    if (step != Liveness::Ping) break;
    // The wait for the echo ends at once when the printer sends something:
    // a reply is never left unread while the ping waits. (A connection being
    // replaced reads as ended all the time: it is not watched.)
    if (!icmp) icmp = std::make_unique<CIcmpHelper>(m_physicalPortName);
    const platform::SocketHandle watch = reconnectPending_.load() ? platform::kInvalidSocket : socket_;
    const platform::EchoReply reply = icmp->SendEcho(kPingTimeoutMs, &m_bTerminateThread, watch);
    const NetLinkRules::Echo echo = EchoOf(reply, CNetHelper::ToAddress(m_physicalPortName));
    if (echo == NetLinkRules::Echo::Unavailable && pingAvailable_.exchange(false)) {
      TRV_INFO(portId, kOp, "ping unavailable (%d), connection checks only", reply.osError);
    }
    step = rules_->AfterEcho(platform::TickCountMs(), echo, reply.roundTripMs, HeardMs());
    if (step == Liveness::Again || step == Liveness::Dead || step == Liveness::AliveDespitePings) {
      TRV_ERROR(portId, kOp, "%d ping check fail", rules_->FailedPings() - 1);
    }
    if (step != Liveness::Again) break;
  }
  if (step == Liveness::Alive || step == Liveness::AliveDespitePings) m_bIsAlive = true;
  if (step == Liveness::Dead) m_bIsAlive = false;
  if (step == Liveness::AliveDespitePings) TRV_INFO(portId, kOp, "Ping unanswered, the connection answers: on-line");
  if (!m_bIsAlive.load()) TRV_ERROR(portId, kOp, "Ping fail.");
  return m_bIsAlive.load();
}

void CPortNet::GoOffline() {
  connectStatus = ConnectStatusOffline;
  reconnectPending_ = true;
  FirePowerStatus(false);
}

bool CPortNet::Reconnect() {
  static const char* const kOp = "CPortNet::ReadPort";
  if (m_bOpen.load()) {
    m_bOpen = false;
    CloseSocket(false);
    TRV_INFO(portId, kOp, "Socket is close and sleep");
    if (SleepUnlessClosing(NetLinkRules::CloseWaitMs(true))) return false;
  }
  const bool connected = ConnectSocket();
  if (m_bTerminateThread.load()) return false;
  m_bOpen = connected;
  switch (NetLinkRules::AfterConnect(connected, connectStatus.load() == ConnectStatusOnline)) {
    case NetLinkRules::Connect::RetryLaterAndOffline:
      TRV_INFO(portId, kOp, "power status off-line");
      GoOffline();
      [[fallthrough]];
    case NetLinkRules::Connect::RetryLater:
      SleepUnlessClosing(NetLinkRules::kRetryWaitMs);
      return false;
    case NetLinkRules::Connect::Settle:
      break;
  }
  if (SleepUnlessClosing(NetLinkRules::kSettleMs)) return false;
  const NetLinkRules::Settled settled = NetLinkRules::AfterSettle(ReceiveFINPacket(), usePingCheck_.load());
  if (settled == NetLinkRules::Settled::StayPending) return false;
  connectStatus = ConnectStatusOnline;
  reconnectPending_ = false;
  if (settled == NetLinkRules::Settled::BackOnlineAndAlive) m_bIsAlive = true;
  TRV_INFO(portId, kOp, "Socket reopen success. power status on-line");
  FirePowerStatus(true);
  return true;
}

// One pass of the read thread: observe, ask the rules, act.
int CPortNet::ReadPort(std::uint8_t* buffer, int length) {
  static const char* const kOp = "CPortNet::ReadPort";
  if (m_bTerminateThread.load()) return 0;

  // Bytes already received are taken before anything that may wait (a
  // ping can take seconds): a reply is never held back, nor left for the
  // next exchange to take as its own.
  int waiting = 0;
  if (m_bOpen.load() && !reconnectPending_.load() && socket_ != platform::kInvalidSocket &&
      platform::BytesAvailable(socket_, &waiting, nullptr) == platform::SocketResult::Ok && waiting > 0) {
    int n = 0;
    if (platform::Receive(socket_, buffer, std::min(length, kReadBlockSize), &n, nullptr) ==
        platform::SocketResult::Ok) {
      rules_->BytesReceived(platform::TickCountMs());
      return n;
    }
  }

  if (usePingCheck_.load()) CheckAlive();
  if (m_bTerminateThread.load()) return 0;

  switch (NetLinkRules::NextPass(m_bIsAlive.load(), reconnectPending_.load())) {
    case NetLinkRules::Pass::GoOffline:
      if (connectStatus.load() == ConnectStatusOnline) TRV_INFO(portId, kOp, "power status off-line");
      GoOffline();
      SleepUnlessClosing(readInterval);
      return 0;
    case NetLinkRules::Pass::Reconnect:
      if (!Reconnect()) return 0;
      break;
    case NetLinkRules::Pass::Go:
      break;
  }

  switch (NetLinkRules::BeforeRead(ReceiveFINPacket(), m_bOpen.load(), m_bIsAlive.load(), m_bTerminateThread.load())) {
    case NetLinkRules::Read::ReconnectNextPass:
      // The next pass closes the connection and makes it again.
      reconnectPending_ = true;
      if (!m_bTerminateThread.load()) m_bOpen = true;
      SleepUnlessClosing(readInterval);
      return 0;
    case NetLinkRules::Read::Pause:
      SleepUnlessClosing(readInterval);
      return 0;
    case NetLinkRules::Read::Wait:
      break;
  }

  // (No zero sleep to yield first: there are no queued calls to run on
  // this thread here, and under load each yield is one more switch.)
  int osError = 0;
  const platform::SocketResult ready =
      platform::WaitReadable(socket_, rules_->ReadWaitMs(readTimeoutMs_.load()), &osError);
  if (ready == platform::SocketResult::Ok) {
    int n = 0;
    const platform::SocketResult result =
        platform::Receive(socket_, buffer, std::min(length, kReadBlockSize), &n, &osError);
    if (result == platform::SocketResult::Ok) {
      rules_->BytesReceived(platform::TickCountMs());
      return n;
    }
    // Closed (an in-order end from the printer) is no failure here: the
    // next iteration sees it (ReceiveFINPacket) and reconnects.
    if (result != platform::SocketResult::Closed && result != platform::SocketResult::WouldBlock) {
      TRV_INFO(portId, kOp, "WSAGLE[%d]", osError);
      TraceSocketFailure(portId, kOp, "recv", result, osError);
      if (result == platform::SocketResult::NotSocket) {
        TRV_ERROR(portId, kOp, "fail");
        return 0;
      }
      if (result == platform::SocketResult::ConnReset) {
        TRV_ERROR(portId, kOp, "WSAECONNRESET");
      } else {
        TRV_INFO(portId, kOp, "power status off-line. recv SOCKET_ERROR");
      }
      GoOffline();
      return 0;
    }
  } else if (ready != platform::SocketResult::TimedOut) {
    // The socket is unusable: reconnect rather than stay closed for good.
    TraceSocketFailure(portId, kOp, "wait for bytes", ready, osError);
    m_bOpen = false;
    reconnectPending_ = true;
  }

  NetLinkRules::ProbeView probe;
  probe.writing = writing.load();
  probe.lastWriteMs = lastWriteAt_.load();
  probe.open = m_bOpen.load();
  probe.alive = m_bIsAlive.load();
  probe.enabled = useWriteNullByte.load();
  if (!m_bTerminateThread.load() && rules_->ProbeDue(platform::TickCountMs(), probe)) WriteNullByte();
  return 0;
}

void CPortNet::WriteNullByte() {
  static const char* const kOp = "CPortNet::WriteNullByte";
  if (!m_bOpen.load() || !m_bIsAlive.load() || !useWriteNullByte) return;
  int n = 0;
  int osError = 0;
  platform::SocketResult result = platform::SocketResult::Ok;
  {
    // Decided and sent under the socket lock, which every write holds while
    // it sends: a Write that has begun (writing flag) or bytes sent within
    // the probe interval call the probe off. A lock held means a write is
    // sending: no probe either, and the read thread does not wait for it.
    std::unique_lock<std::mutex> g(socketLock_, std::try_to_lock);
    if (!g.owns_lock() || socket_ == platform::kInvalidSocket || writing.load() ||
        rules_->WriteTooRecent(platform::TickCountMs(), lastWriteAt_.load())) {
      return;
    }
    TRV_INFO(portId, kOp, "NULL byte write");
    const std::uint8_t zero = 0;
    result = platform::Send(socket_, &zero, 1, &n, &osError);
  }
  if (result != platform::SocketResult::Ok && result != platform::SocketResult::WouldBlock) {
    TRV_INFO(portId, kOp, "NULL Write Fail. power status off-line. GLE=%d", osError);
    TraceSocketFailure(portId, kOp, "send", result, osError);
    m_bOpen = false;
    SleepUnlessClosing(50);
    GoOffline();
    return;
  }
  if (n != 1) TRV_INFO(portId, kOp, "NULL byte writing is fail");
}

void CPortNet::SleepAfterWrite(int n, int afterSleepMs) {
  int ms = 0;
  if (afterSleepMs > 0) {
    ms = afterSleepMs;
  } else if (afterSleepMs == 0 && afterWriteSleep > 0) {
    ms = afterWriteSleep;
  } else {
    ms = 10 * (n / 1000);
  }
  if (ms > 0) platform::SleepMs(ms);
}

int CPortNet::WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) {
  static const char* const kOp = "CPortNet::WritePort";
  const bool open = m_bOpen.load();
  const bool alive = m_bIsAlive.load();
  if (!open) TRV_ERROR(portId, kOp, "m_open fail");
  if (!alive) TRV_ERROR(portId, kOp, "m_bIsAlive fail");
  if (length <= 0) TRV_ERROR(portId, kOp, "invalid writeLen : %d", length);
  if (bytes == nullptr) TRV_ERROR(portId, kOp, "writeBuffer is NULL");
  if (!open || !alive || length <= 0 || bytes == nullptr) return -1;

  int sent = 0;
  bool sendFailed = false;
  {
    std::lock_guard<std::mutex> g(socketLock_);
    if (socket_ == platform::kInvalidSocket) {
      TRV_ERROR(portId, kOp, "m_open fail");
      return -1;
    }
    lastWriteAt_ = platform::TickCountMs();
    // Set while the send buffer stays full: the end of the write window.
    std::optional<platform::Deadline> fullWindow;
    while (sent < length) {
      int n = 0;
      int osError = 0;
      const platform::SocketResult result = platform::Send(socket_, bytes + sent, length - sent, &n, &osError);
      if (result == platform::SocketResult::Ok && n > 0) {
        sent += n;
        fullWindow.reset();
        lastWriteAt_ = platform::TickCountMs();
        continue;
      }
      if (result != platform::SocketResult::Ok && result != platform::SocketResult::WouldBlock) {
        TRV_ERROR(portId, kOp, "-Fail(%d/%d), WSAGLE=%d and connect status off-line", -1, length, osError);
        TraceSocketFailure(portId, kOp, "send", result, osError);
        sendFailed = true;
        break;
      }
      // The send buffer is full: wait for room, in steps of the write wait,
      // for at most the write window (and never past the Write's own limit).
      if (!fullWindow) {
        fullWindow = platform::Deadline::After(writeWindowMs_.load());
        TRV_INFO(portId, kOp, "write buffer is full : currentTime %d", static_cast<int>(platform::TickCountMs()));
      }
      if (!m_bOpen.load()) {
        TRV_INFO(portId, kOp, "m_bOpen is false");
        break;
      }
      const int windowLeft = fullWindow->RemainingMs();
      const int wait = WriteTimeLeft(std::min(std::max(1, writeWaitMs_.load()), windowLeft));
      if (wait <= 0) {
        TRV_INFO(portId, kOp, "waitfor timeout");
        break;
      }
      const platform::SocketResult ready = platform::WaitWritable(socket_, wait, &osError);
      if (ready == platform::SocketResult::TimedOut) {
        TRV_INFO(portId, kOp, "FD_WRITE timeout(%d)", writeWaitMs_.load());
        continue;
      }
      if (ready != platform::SocketResult::Ok) {
        TRV_INFO(portId, kOp, "raise %d in WaitForSingleObject", osError);
        TraceSocketFailure(portId, kOp, "wait for room", ready, osError);
        break;
      }
      TRV_VERBOSE(portId, kOp, "FD_WRITE, retry send");
    }
  }

  if (sendFailed) {
    // Listeners hear of the change like any other loss of the link; the
    // read thread reconnects.
    const bool wasOnline = connectStatus.load() == ConnectStatusOnline;
    connectStatus = ConnectStatusOffline;
    reconnectPending_ = true;
    if (wasOnline) FirePowerStatus(false);
    return -1;
  }

  // Bytes already on their way are reported, so that the caller never
  // sends them a second time.
  if (sent > 0) {
    DumpWritten(bytes, sent);
    SleepAfterWrite(sent, afterSleepMs);
  }
  if (sent == length) {
    TRV_VERBOSE(portId, kOp, "-Success write %d bytes", sent);
  } else {
    TRV_ERROR(portId, kOp, "- Fail (%d/%d)", sent, length);
  }
  return sent;
}
