#include "platform/Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// mstcpip.h needs the Winsock headers first.
#include <mstcpip.h>

#include <mutex>

#include "platform/Deadline.h"

namespace platform {
namespace {

void SetError(int* osError, int value) {
  if (osError != nullptr) *osError = value;
}

SocketResult Translate(int err) {
  switch (err) {
    case 0:
      return SocketResult::Ok;
    case WSAEWOULDBLOCK:
      return SocketResult::WouldBlock;
    case WSAEINPROGRESS:
    case WSAEALREADY:
      return SocketResult::InProgress;
    case WSAETIMEDOUT:
      return SocketResult::TimedOut;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
      return SocketResult::ConnReset;
    case WSAENOTSOCK:
    case WSAEBADF:
      return SocketResult::NotSocket;
    case WSAECONNREFUSED:
      return SocketResult::Refused;
    case WSAENOTCONN:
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

SocketResult FailLast(int* osError) {
  return Fail(::WSAGetLastError(), osError);
}

SOCKET Raw(SocketHandle s) {
  return static_cast<SOCKET>(static_cast<std::intptr_t>(s));
}

SocketHandle Handle(SOCKET s) {
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(static_cast<std::intptr_t>(s));
}

template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

sockaddr_in MakeAddress(std::uint32_t address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = address;
  return sa;
}

// WSAPoll on one socket for at most timeoutMs. Ok ready, TimedOut, else the
// failure (NotSocket for a handle that is not open).
SocketResult PollFor(SocketHandle s, short events, int timeoutMs, short* revents, int* osError) {
  const Deadline until = Deadline::After(timeoutMs);
  WSAPOLLFD p{};
  p.fd = Raw(s);
  p.events = events;
  const int r = ::WSAPoll(&p, 1, until.RemainingMs());
  if (r > 0) {
    Put(revents, p.revents);
    if ((p.revents & POLLNVAL) != 0) return Fail(WSAENOTSOCK, osError);
    return SocketResult::Ok;
  }
  if (r == 0) return SocketResult::TimedOut;
  return FailLast(osError);
}

SocketResult SetIntOption(SocketHandle s, int level, int name, int value, int* osError) {
  if (::setsockopt(Raw(s), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0) {
    return SocketResult::Ok;
  }
  return FailLast(osError);
}

// Winsock is started once for the process and left running: every user's
// StartSocketLibrary counts, and the last StopSocketLibrary ends it.
std::mutex g_libraryLock;
int g_libraryUsers = 0;  // guarded by g_libraryLock

SocketResult EnsureLibrary(int* osError) {
  std::lock_guard<std::mutex> hold(g_libraryLock);
  if (g_libraryUsers > 0) return SocketResult::Ok;
  WSADATA data{};
  const int r = ::WSAStartup(MAKEWORD(2, 2), &data);
  if (r != 0) return Fail(r, osError);
  // This one start is never stopped: sockets of other users may outlive
  // their pairing (a listener of a test, say).
  ++g_libraryUsers;
  return SocketResult::Ok;
}

SocketResult OpenSocket(int type, int protocol, SocketHandle* socket, int* osError) {
  SetError(osError, 0);
  *socket = kInvalidSocket;
  const SocketResult started = EnsureLibrary(osError);
  if (started != SocketResult::Ok) return started;
  // WSA_FLAG_NO_HANDLE_INHERIT: a child process never keeps the socket open.
  const SOCKET s = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return FailLast(osError);
  *socket = Handle(s);
  return SocketResult::Ok;
}

}  // namespace

SocketResult StartSocketLibrary(int* osError) {
  SetError(osError, 0);
  const SocketResult r = EnsureLibrary(osError);
  if (r != SocketResult::Ok) return r;
  std::lock_guard<std::mutex> hold(g_libraryLock);
  ++g_libraryUsers;
  return SocketResult::Ok;
}

void StopSocketLibrary() {
  std::lock_guard<std::mutex> hold(g_libraryLock);
  // The first start stays (see EnsureLibrary): Winsock ends with the process.
  if (g_libraryUsers > 1) --g_libraryUsers;
}

std::string FormatAddress(std::uint32_t address) {
  const auto* b = reinterpret_cast<const unsigned char*>(&address);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

std::uint32_t LoopbackAddress() {
  return htonl(INADDR_LOOPBACK);
}

SocketResult OpenTcpSocket(SocketHandle* socket, int* osError) {
  return OpenSocket(SOCK_STREAM, IPPROTO_TCP, socket, osError);
}

SocketResult OpenUdpSocket(SocketHandle* socket, int* osError) {
  return OpenSocket(SOCK_DGRAM, IPPROTO_UDP, socket, osError);
}

SocketResult CloseSocket(SocketHandle s, int* osError) {
  SetError(osError, 0);
  if (::closesocket(Raw(s)) == 0) return SocketResult::Ok;
  return FailLast(osError);
}

SocketResult ShutdownSocket(SocketHandle s, int* osError) {
  SetError(osError, 0);
  if (::shutdown(Raw(s), SD_BOTH) == 0) return SocketResult::Ok;
  return FailLast(osError);
}

SocketResult CloseSocketGracefully(SocketHandle s, int* osError) {
  SetError(osError, 0);
  // Read away what has arrived, so that closing sends an orderly end
  // instead of a reset; bounded, a peer that keeps sending gets its reset
  // after 1 MB. Then end our side after the queued bytes.
  u_long nonBlocking = 1;
  ::ioctlsocket(Raw(s), FIONBIO, &nonBlocking);
  char sink[4096];
  for (int i = 0; i < 256; ++i) {
    if (::recv(Raw(s), sink, sizeof sink, 0) <= 0) break;
  }
  ::shutdown(Raw(s), SD_SEND);
  // No lingering: the system delivers what is queued in the background.
  linger off{};
  ::setsockopt(Raw(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off);
  return CloseSocket(s, osError);
}

int MsSincePeerHeard(SocketHandle) {
  // Windows keeps no time of the last segment from the peer that a program
  // can read (its TCP statistics have no such field): the caller then relies
  // on the other signs of life.
  return -1;
}

SocketResult SetNonBlocking(SocketHandle s, bool on, int* osError) {
  SetError(osError, 0);
  u_long mode = on ? 1 : 0;
  if (::ioctlsocket(Raw(s), FIONBIO, &mode) == 0) return SocketResult::Ok;
  return FailLast(osError);
}

SocketResult SetTcpNoDelay(SocketHandle s, bool on, int* osError) {
  SetError(osError, 0);
  return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0, osError);
}

SocketResult SetKeepAlive(SocketHandle s, bool on, int idleMs, int intervalMs, int* osError) {
  SetError(osError, 0);
  // Whole seconds, as on the other systems, so that both count alike.
  const auto rounded = [](int ms) { return static_cast<ULONG>(ms <= 1000 ? 1000 : (ms + 999) / 1000 * 1000); };
  tcp_keepalive values{};
  values.onoff = on ? 1 : 0;
  values.keepalivetime = rounded(idleMs);
  values.keepaliveinterval = rounded(intervalMs);
  DWORD returned = 0;
  if (::WSAIoctl(Raw(s), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr) == 0) {
    return SocketResult::Ok;
  }
  return FailLast(osError);
}

SocketResult SetLinger(SocketHandle s, bool on, int seconds, int* osError) {
  SetError(osError, 0);
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = static_cast<u_short>(seconds);
  if (::setsockopt(Raw(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) == 0) {
    return SocketResult::Ok;
  }
  return FailLast(osError);
}

SocketResult SetBroadcast(SocketHandle s, bool on, int* osError) {
  SetError(osError, 0);
  return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0, osError);
}

SocketResult SetReuseAddress(SocketHandle, bool, int* osError) {
  SetError(osError, 0);
  // Windows already binds a port whose old connections wait out their
  // close, which is what the option gives elsewhere; its own SO_REUSEADDR
  // would let a second socket take a port in use, so it is not set.
  return SocketResult::Ok;
}

SocketResult StartConnect(SocketHandle s, std::uint32_t address, int port, int* osError) {
  SetError(osError, 0);
  const sockaddr_in sa = MakeAddress(address, port);
  if (::connect(Raw(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return SocketResult::Ok;
  // A non-blocking connect under way answers "would block" on Windows.
  int err = ::WSAGetLastError();
  if (err == WSAEWOULDBLOCK) err = WSAEINPROGRESS;
  SetError(osError, err);
  return Translate(err);
}

SocketResult WaitConnected(SocketHandle s, int timeoutMs, int* osError) {
  SetError(osError, 0);
  // select reports a failed connect in its exception set (WSAPoll did not,
  // on older systems).
  const SOCKET raw = Raw(s);
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(raw, &writable);
  FD_SET(raw, &failed);
  const int ms = timeoutMs < 0 ? 0 : timeoutMs;
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  const int r = ::select(0, nullptr, &writable, &failed, &limit);
  if (r == 0) return SocketResult::TimedOut;
  if (r < 0) {
    FailLast(osError);
    return SocketResult::Other;
  }
  int err = 0;
  int len = sizeof err;
  if (::getsockopt(raw, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) err = ::WSAGetLastError();
  if (err == 0 && FD_ISSET(raw, &failed)) err = WSAECONNREFUSED;
  SetError(osError, err);
  return err == 0 ? SocketResult::Ok : Translate(err);
}

bool IsConnectedToItself(SocketHandle s) {
  sockaddr_in local{};
  sockaddr_in peer{};
  int localLength = sizeof local;
  int peerLength = sizeof peer;
  if (::getsockname(Raw(s), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      ::getpeername(Raw(s), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    return false;
  }
  return local.sin_addr.s_addr == peer.sin_addr.s_addr && local.sin_port == peer.sin_port;
}

SocketResult WaitReadable(SocketHandle s, int timeoutMs, int* osError) {
  SetError(osError, 0);
  return PollFor(s, POLLRDNORM, timeoutMs, nullptr, osError);
}

SocketResult WaitWritable(SocketHandle s, int timeoutMs, int* osError) {
  SetError(osError, 0);
  return PollFor(s, POLLWRNORM, timeoutMs, nullptr, osError);
}

SocketResult Receive(SocketHandle s, void* buffer, int length, int* received, int* osError) {
  SetError(osError, 0);
  Put(received, 0);
  const int n = ::recv(Raw(s), static_cast<char*>(buffer), length, 0);
  if (n > 0) {
    Put(received, n);
    return SocketResult::Ok;
  }
  if (n == 0) return SocketResult::Closed;
  return FailLast(osError);
}

SocketResult Send(SocketHandle s, const void* bytes, int length, int* sent, int* osError) {
  SetError(osError, 0);
  Put(sent, 0);
  // Winsock never raises a signal for a peer that is gone.
  const int n = ::send(Raw(s), static_cast<const char*>(bytes), length, 0);
  if (n >= 0) {
    Put(sent, n);
    return SocketResult::Ok;
  }
  return FailLast(osError);
}

SocketResult BytesAvailable(SocketHandle s, int* count, int* osError) {
  SetError(osError, 0);
  Put(count, 0);
  u_long n = 0;
  if (::ioctlsocket(Raw(s), FIONREAD, &n) != 0) return FailLast(osError);
  Put(count, static_cast<int>(n));
  return SocketResult::Ok;
}

bool PeerClosed(SocketHandle s, int* osError) {
  SetError(osError, 0);
  WSAPOLLFD p{};
  p.fd = Raw(s);
  p.events = POLLRDNORM;
  if (::WSAPoll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR | POLLRDNORM)) == 0) return false;
  // Readable with nothing waiting is the peer's end; bytes it sent before
  // are still to be read first.
  u_long waiting = 0;
  if ((p.revents & POLLERR) == 0 && ::ioctlsocket(Raw(s), FIONREAD, &waiting) == 0 && waiting > 0) return false;
  if ((p.revents & (POLLHUP | POLLERR)) == 0) {
    char probe = 0;
    const int n = ::recv(Raw(s), &probe, 1, MSG_PEEK);
    if (n > 0) return false;
    if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) return false;
  }
  int err = 0;
  int len = sizeof err;
  if (::getsockopt(Raw(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) err = ::WSAGetLastError();
  SetError(osError, err);
  return true;
}

SocketResult BindSocket(SocketHandle s, std::uint32_t address, int port, int* osError) {
  SetError(osError, 0);
  const sockaddr_in sa = MakeAddress(address, port);
  if (::bind(Raw(s), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return SocketResult::Ok;
  return FailLast(osError);
}

SocketResult LocalPort(SocketHandle s, int* port, int* osError) {
  SetError(osError, 0);
  Put(port, 0);
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getsockname(Raw(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return FailLast(osError);
  Put(port, static_cast<int>(ntohs(sa.sin_port)));
  return SocketResult::Ok;
}

SocketResult SendTo(SocketHandle s, const void* bytes, int length, std::uint32_t address, int port, int* sent,
                    int* osError) {
  SetError(osError, 0);
  Put(sent, 0);
  const sockaddr_in sa = MakeAddress(address, port);
  const int n =
      ::sendto(Raw(s), static_cast<const char*>(bytes), length, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (n >= 0) {
    Put(sent, n);
    return SocketResult::Ok;
  }
  return FailLast(osError);
}

SocketResult ReceiveFrom(SocketHandle s, void* buffer, int length, int timeoutMs, int* received,
                         std::uint32_t* fromAddress, int* fromPort, int* osError) {
  SetError(osError, 0);
  Put(received, 0);
  const SocketResult ready = PollFor(s, POLLRDNORM, timeoutMs, nullptr, osError);
  if (ready != SocketResult::Ok) return ready;
  sockaddr_in sa{};
  int len = sizeof sa;
  const int n = ::recvfrom(Raw(s), static_cast<char*>(buffer), length, 0, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) {
    const int err = ::WSAGetLastError();
    // The datagram that woke the wait may be gone again, or be the system's
    // report of an earlier datagram that no port took (WSAECONNRESET on a
    // datagram socket): nothing came after all.
    if (err == WSAEWOULDBLOCK || err == WSAECONNRESET) return SocketResult::TimedOut;
    return Fail(err, osError);
  }
  Put(fromAddress, static_cast<std::uint32_t>(sa.sin_addr.s_addr));
  Put(fromPort, static_cast<int>(ntohs(sa.sin_port)));
  Put(received, n);
  return SocketResult::Ok;
}

SocketResult OpenTcpListener(std::uint32_t address, int port, SocketHandle* listener, int* boundPort, int* osError) {
  Put(boundPort, 0);
  SocketHandle s = kInvalidSocket;
  SocketResult r = OpenTcpSocket(&s, osError);
  *listener = kInvalidSocket;
  if (r != SocketResult::Ok) return r;
  SetReuseAddress(s, true, nullptr);
  r = BindSocket(s, address, port, osError);
  if (r == SocketResult::Ok && ::listen(Raw(s), 8) != 0) r = FailLast(osError);
  if (r == SocketResult::Ok) r = LocalPort(s, boundPort, osError);
  if (r != SocketResult::Ok) {
    ::closesocket(Raw(s));
    return r;
  }
  *listener = s;
  return SocketResult::Ok;
}

SocketResult AcceptConnection(SocketHandle listener, int timeoutMs, SocketHandle* connection, int* osError) {
  SetError(osError, 0);
  *connection = kInvalidSocket;
  const SocketResult ready = PollFor(listener, POLLRDNORM, timeoutMs, nullptr, osError);
  if (ready != SocketResult::Ok) return ready;
  const SOCKET s = ::accept(Raw(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return FailLast(osError);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  *connection = Handle(s);
  return SocketResult::Ok;
}

}  // namespace platform
