/*
 * Implements the platform socket calls over POSIX IPv4 sockets: opening TCP and UDP sockets,
 * setting options, connecting, sending, receiving, listening and accepting. Handles are plain
 * descriptors cast to SocketHandle. Most calls clear osError first; on failure they store the
 * system error there and return it mapped to a SocketResult through Fail and Translate. Every
 * timed wait goes through PollFor, which keeps one Deadline so that signals never stretch the
 * total wait. Addresses are 32-bit values already in network byte order and go into sockaddr_in
 * unchanged, while ports are host-order ints.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Deadline.h"

namespace platform {
namespace {

// Writes only when the caller gave a place for the code, so every osError parameter may be
// nullptr.
void SetError(int* osError, int value) {
  if (osError != nullptr) *osError = value;
}

// Codes not listed come back as Other, and 0 as Ok. The EWOULDBLOCK case is compiled only where it
// differs from EAGAIN, since two equal case labels would not compile.
SocketResult Translate(int err) {
  switch (err) {
    case 0:
      return SocketResult::Ok;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return SocketResult::WouldBlock;
    case EINPROGRESS:
      return SocketResult::InProgress;
    case ETIMEDOUT:
      return SocketResult::TimedOut;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
      return SocketResult::ConnReset;
    case EBADF:
    case ENOTSOCK:
      return SocketResult::NotSocket;
    case ECONNREFUSED:
      return SocketResult::Refused;
    case ENOTCONN:
      return SocketResult::NotConnected;
    default:
      return SocketResult::Other;
  }
}

// The result of a call that failed with err, which also goes to osError. A
// failure never reads as Ok, even when the system left no error code.
SocketResult Fail(int err, int* osError) {
  SetError(osError, err);
  const SocketResult r = Translate(err);
  return r == SocketResult::Ok ? SocketResult::Other : r;
}

// The descriptor behind a handle, and the handle of a descriptor.
int Fd(SocketHandle s) {
  return static_cast<int>(s);
}
SocketHandle Handle(int fd) {
  return static_cast<SocketHandle>(fd);
}

template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

// The address is stored as given, so callers pass network byte order, as LoopbackAddress returns.
// The port is cut to 16 bits before htons: 65537 becomes port 1.
sockaddr_in MakeAddress(std::uint32_t address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = address;
  return sa;
}

// poll() on one socket for at most timeoutMs in total, repeating after
// signals with the time that is left. Ok ready, TimedOut, else the failure
// (NotSocket for a handle that is not open).
SocketResult PollFor(SocketHandle s, short events, int timeoutMs, short* revents, int* osError) {
  // The deadline is fixed once, so a poll repeated after EINTR gets only what is left: a 1000 ms
  // wait interrupted at 300 ms polls again for about 700 ms.
  const Deadline until = Deadline::After(timeoutMs);
  for (;;) {
    pollfd p{Fd(s), events, 0};
    const int r = ::poll(&p, 1, until.RemainingMs());
    if (r > 0) {
      // revents is handed out even for POLLNVAL, so the caller can see every flag that poll
      // reported.
      Put(revents, p.revents);
      if ((p.revents & POLLNVAL) != 0) return Fail(EBADF, osError);
      return SocketResult::Ok;
    }
    // A timeout stores no error code; osError keeps whatever the caller cleared it to.
    if (r == 0) return SocketResult::TimedOut;
    if (errno != EINTR) return Fail(errno, osError);
  }
}

SocketResult SetIntOption(SocketHandle s, int level, int name, int value, int* osError) {
  if (::setsockopt(Fd(s), level, name, &value, sizeof value) == 0) return SocketResult::Ok;
  return Fail(errno, osError);
}

SocketResult OpenSocket(int type, SocketHandle* socket, int* osError) {
  SetError(osError, 0);
  // SOCK_CLOEXEC keeps the descriptor out of programs started through exec. On failure the
  // caller's handle becomes kInvalidSocket, never a stale value.
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  *socket = fd >= 0 ? Handle(fd) : kInvalidSocket;
  return fd >= 0 ? SocketResult::Ok : Fail(errno, osError);
}

}  // namespace

// There is nothing to set up or tear down for POSIX sockets, so this always reports Ok.
SocketResult StartSocketLibrary(int* osError) {
  SetError(osError, 0);
  return SocketResult::Ok;
}

void StopSocketLibrary() {}

std::string FormatAddress(std::uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  // Zeroed first, so the result is an empty string if inet_ntop fails.
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::uint32_t LoopbackAddress() {
  // Network byte order, ready for MakeAddress and the other calls that take an address.
  return htonl(INADDR_LOOPBACK);
}

SocketResult OpenTcpSocket(SocketHandle* socket, int* osError) {
  return OpenSocket(SOCK_STREAM, socket, osError);
}
SocketResult OpenUdpSocket(SocketHandle* socket, int* osError) {
  return OpenSocket(SOCK_DGRAM, socket, osError);
}

SocketResult CloseSocket(SocketHandle s, int* osError) {
  SetError(osError, 0);
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(Fd(s)) == 0 || errno == EINTR) return SocketResult::Ok;
  return Fail(errno, osError);
}

// Ends both directions but keeps the descriptor open; CloseSocket is still needed to release it.
SocketResult ShutdownSocket(SocketHandle s, int* osError) {
  SetError(osError, 0);
  if (::shutdown(Fd(s), SHUT_RDWR) == 0) return SocketResult::Ok;
  return Fail(errno, osError);
}

// Only the result of the final close reaches the caller; failures of shutdown, recv and setsockopt
// are ignored.
SocketResult CloseSocketGracefully(SocketHandle s, int* osError) {
  SetError(osError, 0);
  // The connection may already be gone (not connected): nothing to end then.
  ::shutdown(Fd(s), SHUT_RDWR);
  // Linux still queues bytes that arrive after SHUT_RD; read them away so
  // that close() sends an orderly end instead of a reset. Bounded: a peer
  // that keeps sending gets its reset after 1 MB.
  char sink[4096];
  // 256 reads of 4096 bytes make the 1 MB bound. The loop also stops at the first read that
  // returns 0 (the peer's end), would block, or fails; EINTR retries count toward the 256.
  for (int i = 0; i < 256; ++i) {
    const ssize_t n = ::recv(Fd(s), sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  // No lingering: the system delivers what is queued in the background.
  linger off{};
  ::setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &off, sizeof off);
  return CloseSocket(s, osError);
}

// Reads TCP_INFO and takes the smaller of the times since the last data and since the last ACK, so
// whichever arrived most recently counts: data 5000 ms ago and an ACK 120 ms ago give 120. Returns
// -1 when the query fails, and clamps to INT_MAX.
int MsSincePeerHeard(SocketHandle s) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (::getsockopt(Fd(s), IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
  const std::uint32_t heard =
      info.tcpi_last_data_recv < info.tcpi_last_ack_recv ? info.tcpi_last_data_recv : info.tcpi_last_ack_recv;
  return heard > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(heard);
}

SocketResult SetNonBlocking(SocketHandle s, bool on, int* osError) {
  SetError(osError, 0);
  const int flags = ::fcntl(Fd(s), F_GETFL, 0);
  // Reads the current flags and changes only O_NONBLOCK, leaving the others as they were; a
  // failure of either fcntl is reported.
  if (flags < 0 || ::fcntl(Fd(s), F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0) {
    return Fail(errno, osError);
  }
  return SocketResult::Ok;
}

SocketResult SetTcpNoDelay(SocketHandle s, bool on, int* osError) {
  SetError(osError, 0);
  return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0, osError);
}

SocketResult SetKeepAlive(SocketHandle s, bool on, int idleMs, int intervalMs, int* osError) {
  SetError(osError, 0);
  SocketResult r = SetIntOption(s, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0, osError);
  // Turning keepalive off leaves the idle and interval settings untouched. The steps stop at the
  // first failure, and options set before it stay set.
  if (r != SocketResult::Ok || !on) return r;
  // Whole seconds, rounded up, with a minimum of 1: 0 or -5 gives 1, 1500 gives 2, and 2000 gives
  // 2.
  const auto seconds = [](int ms) { return ms <= 1000 ? 1 : (ms + 999) / 1000; };
  r = SetIntOption(s, IPPROTO_TCP, TCP_KEEPIDLE, seconds(idleMs), osError);
  if (r != SocketResult::Ok) return r;
  return SetIntOption(s, IPPROTO_TCP, TCP_KEEPINTVL, seconds(intervalMs), osError);
}

// With on and a positive time, close waits up to that many seconds for unsent data; with on and 0,
// close discards it and resets the connection.
SocketResult SetLinger(SocketHandle s, bool on, int seconds, int* osError) {
  SetError(osError, 0);
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  if (::setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0) return SocketResult::Ok;
  return Fail(errno, osError);
}

SocketResult SetBroadcast(SocketHandle s, bool on, int* osError) {
  SetError(osError, 0);
  return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0, osError);
}

SocketResult SetReuseAddress(SocketHandle s, bool on, int* osError) {
  SetError(osError, 0);
  return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0, osError);
}

// Ok means connected at once. A non-blocking socket normally gives InProgress, and WaitConnected
// then finishes the job. Translate is used directly here, so InProgress comes back as a result of
// its own.
SocketResult StartConnect(SocketHandle s, std::uint32_t address, int port, int* osError) {
  SetError(osError, 0);
  const sockaddr_in sa = MakeAddress(address, port);
  if (::connect(Fd(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return SocketResult::Ok;
  // A signal during a non-blocking connect leaves it running in the background.
  const int err = errno == EINTR ? EINPROGRESS : errno;
  SetError(osError, err);
  return Translate(err);
}

SocketResult WaitConnected(SocketHandle s, int timeoutMs, int* osError) {
  SetError(osError, 0);
  short revents = 0;
  const SocketResult r = PollFor(s, POLLOUT, timeoutMs, &revents, osError);
  if (r == SocketResult::TimedOut) return r;
  // Poll failures other than a timeout all come back as Other, while osError still holds the code
  // that Fail stored.
  if (r != SocketResult::Ok) return SocketResult::Other;
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR holds the outcome of the pending connect; if it cannot be read, the getsockopt error
  // stands in for it.
  if (::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  // An error or hangup flag with no error code counts as refused, so a broken attempt never reads
  // as Ok.
  if (err == 0 && (revents & (POLLERR | POLLHUP)) != 0) err = ECONNREFUSED;
  SetError(osError, err);
  return err == 0 ? SocketResult::Ok : Translate(err);
}

// A TCP connect to a local port with no listener can end up connected to itself when the system
// picks that same port as the local end. Returns false when either address cannot be read, for
// example on an unconnected socket.
bool IsConnectedToItself(SocketHandle s) {
  sockaddr_in local{};
  sockaddr_in peer{};
  socklen_t localLength = sizeof local;
  socklen_t peerLength = sizeof peer;
  if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      ::getpeername(Fd(s), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    return false;
  }
  return local.sin_addr.s_addr == peer.sin_addr.s_addr && local.sin_port == peer.sin_port;
}

SocketResult WaitReadable(SocketHandle s, int timeoutMs, int* osError) {
  SetError(osError, 0);
  return PollFor(s, POLLIN, timeoutMs, nullptr, osError);
}

SocketResult WaitWritable(SocketHandle s, int timeoutMs, int* osError) {
  SetError(osError, 0);
  return PollFor(s, POLLOUT, timeoutMs, nullptr, osError);
}

// One recv, which may fill less than length. A return of 0 is the peer's orderly end (Closed, with
// received left at 0). EINTR retries, and a non-blocking socket with nothing queued gives
// WouldBlock.
SocketResult Receive(SocketHandle s, void* buffer, int length, int* received, int* osError) {
  SetError(osError, 0);
  Put(received, 0);
  for (;;) {
    const ssize_t n = ::recv(Fd(s), buffer, static_cast<std::size_t>(length), 0);
    if (n > 0) {
      Put(received, static_cast<int>(n));
      return SocketResult::Ok;
    }
    if (n == 0) return SocketResult::Closed;
    if (errno != EINTR) return Fail(errno, osError);
  }
}

// MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE (ConnReset) instead of raising
// SIGPIPE. A partial send is Ok with sent below length, so callers loop for the rest.
SocketResult Send(SocketHandle s, const void* bytes, int length, int* sent, int* osError) {
  SetError(osError, 0);
  Put(sent, 0);
  for (;;) {
    const ssize_t n = ::send(Fd(s), bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n >= 0) {
      Put(sent, static_cast<int>(n));
      return SocketResult::Ok;
    }
    if (errno != EINTR) return Fail(errno, osError);
  }
}

SocketResult BytesAvailable(SocketHandle s, int* count, int* osError) {
  SetError(osError, 0);
  Put(count, 0);
  int n = 0;
  // FIONREAD counts the bytes readable now; on failure count stays 0.
  if (::ioctl(Fd(s), FIONREAD, &n) != 0) return Fail(errno, osError);
  Put(count, n);
  return SocketResult::Ok;
}

// Polls without waiting. POLLRDHUP reports that the peer shut down its sending side. Returns false
// while unread bytes remain, unless POLLERR is set, and also when poll fails or reports nothing.
// On true, osError holds SO_ERROR, which is 0 after an orderly close.
bool PeerClosed(SocketHandle s, int* osError) {
  SetError(osError, 0);
  pollfd p{Fd(s), static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return false;
  // Bytes the peer sent before it closed are still to be read first.
  int waiting = 0;
  if ((p.revents & POLLERR) == 0 && ::ioctl(Fd(s), FIONREAD, &waiting) == 0 && waiting > 0) return false;
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  SetError(osError, err);
  return true;
}

SocketResult BindSocket(SocketHandle s, std::uint32_t address, int port, int* osError) {
  SetError(osError, 0);
  const sockaddr_in sa = MakeAddress(address, port);
  if (::bind(Fd(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return SocketResult::Ok;
  return Fail(errno, osError);
}

// After binding to port 0 this gives the port that the system chose.
SocketResult LocalPort(SocketHandle s, int* port, int* osError) {
  SetError(osError, 0);
  Put(port, 0);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(errno, osError);
  Put(port, static_cast<int>(ntohs(sa.sin_port)));
  return SocketResult::Ok;
}

// Sends one datagram to the given address, with the same EINTR retry and MSG_NOSIGNAL as Send.
SocketResult SendTo(SocketHandle s, const void* bytes, int length, std::uint32_t address, int port, int* sent,
                    int* osError) {
  SetError(osError, 0);
  Put(sent, 0);
  const sockaddr_in sa = MakeAddress(address, port);
  for (;;) {
    const ssize_t n = ::sendto(Fd(s), bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n >= 0) {
      Put(sent, static_cast<int>(n));
      return SocketResult::Ok;
    }
    if (errno != EINTR) return Fail(errno, osError);
  }
}

SocketResult ReceiveFrom(SocketHandle s, void* buffer, int length, int timeoutMs, int* received,
                         std::uint32_t* fromAddress, int* fromPort, int* osError) {
  SetError(osError, 0);
  Put(received, 0);
  const SocketResult ready = PollFor(s, POLLIN, timeoutMs, nullptr, osError);
  if (ready != SocketResult::Ok) return ready;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // MSG_DONTWAIT keeps the read from blocking past the wait, even on a blocking socket. A datagram
  // longer than length is cut to fit.
  const ssize_t n =
      ::recvfrom(Fd(s), buffer, static_cast<std::size_t>(length), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) {
    // The datagram that woke the wait is gone again: nothing came after all.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return SocketResult::TimedOut;
    return Fail(errno, osError);
  }
  Put(fromAddress, static_cast<std::uint32_t>(sa.sin_addr.s_addr));
  Put(fromPort, static_cast<int>(ntohs(sa.sin_port)));
  Put(received, static_cast<int>(n));
  return SocketResult::Ok;
}

// On any failure after the socket opens, it is closed and *listener stays kInvalidSocket.
// boundPort gets the real port, so port 0 lets the system choose one.
SocketResult OpenTcpListener(std::uint32_t address, int port, SocketHandle* listener, int* boundPort, int* osError) {
  Put(boundPort, 0);
  SocketHandle s = kInvalidSocket;
  SocketResult r = OpenTcpSocket(&s, osError);
  *listener = kInvalidSocket;
  if (r != SocketResult::Ok) return r;
  // Lets the bind succeed while earlier connections on the port linger in TIME_WAIT. Its failure
  // is ignored and does not touch osError.
  SetReuseAddress(s, true, nullptr);
  r = BindSocket(s, address, port, osError);
  // At most 8 connections may wait to be accepted.
  if (r == SocketResult::Ok && ::listen(Fd(s), 8) != 0) r = Fail(errno, osError);
  if (r == SocketResult::Ok) r = LocalPort(s, boundPort, osError);
  if (r != SocketResult::Ok) {
    ::close(Fd(s));
    return r;
  }
  *listener = s;
  return SocketResult::Ok;
}

SocketResult AcceptConnection(SocketHandle listener, int timeoutMs, SocketHandle* connection, int* osError) {
  SetError(osError, 0);
  *connection = kInvalidSocket;
  // Polling first makes the timeout apply; accept itself only starts once a connection is waiting.
  const SocketResult ready = PollFor(listener, POLLIN, timeoutMs, nullptr, osError);
  if (ready != SocketResult::Ok) return ready;
  // No SOCK_NONBLOCK is passed, so the new socket is blocking whatever the listener's mode.
  // SOCK_CLOEXEC keeps it out of programs started through exec.
  const int s = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
  if (s < 0) return Fail(errno, osError);
  *connection = Handle(s);
  return SocketResult::Ok;
}

}  // namespace platform
