#pragma once
#include <cstdint>
#include <string>

// IPv4 TCP and UDP sockets for the network port and network discovery.
//
// Addresses are 32-bit values in network byte order (as they travel on the
// wire); ports are host-order integers. Every call returns at once unless it
// names a time-out, and no call waits longer than the time-out it is given.
//
// One convention for every call that can fail: it returns a SocketResult (Ok
// on success, else what happened) and writes the operating-system error to
// the trailing osError (0 when none); errno never leaks past this layer.
// What a call produces (a handle, a byte count, a port) comes back through
// an out parameter, which holds its "none" value (kInvalidSocket, 0)
// whenever the result is not Ok, unless the call says otherwise. Out
// parameters for a handle must not be null; any other may be null when the
// caller does not want the value. SocketResultName gives the result's words
// for a trace line.
//
// Calls that answer a question and have no failure of their own keep a plain
// answer: FormatAddress, LoopbackAddress, IsConnectedToItself,
// MsSincePeerHeard (-1: the system does not tell) and PeerClosed (a yes/no
// whose osError is the connection's error, not a failure of the call).
//
// A socket may be used by two threads at once only as the network port does
// it: one sending, one receiving; closing must wait until the other user is
// done (ShutdownSocket wakes a thread blocked in a wait).
namespace platform {

// A socket as the system knows it, opaque above this layer: handles are
// copied, stored and compared with kInvalidSocket, never looked into.
enum class SocketHandle : std::intptr_t {};
constexpr SocketHandle kInvalidSocket = static_cast<SocketHandle>(-1);

// The all-ones address, also the "not an address" answer of address conversions.
constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

enum class SocketResult : int {
  Ok = 0,
  WouldBlock,    // the non-blocking call could not proceed now (buffer full or empty)
  InProgress,    // a non-blocking connect has started
  TimedOut,      // the wait ran out
  ConnReset,     // the peer reset the connection (or it broke)
  NotSocket,     // the handle is not (or no longer) a socket
  Refused,       // nobody listens at the address
  Closed,        // the peer closed the connection in order
  NotConnected,  // the socket has no connection
  Other,         // anything else; see osError (kept last)
};

// Short lower-case words for a trace line ("ok", "would block", "timed out",
// "connection reset", ...); "unknown" for a value outside the enumeration.
const char* SocketResultName(SocketResult result);

// Starts and stops the socket library for one user. POSIX needs no start:
// it always succeeds; kept so that callers pair them as other systems need.
[[nodiscard]] SocketResult StartSocketLibrary(int* osError);
void StopSocketLibrary();

// Dotted text of an address.
std::string FormatAddress(std::uint32_t address);
// The loopback address 127.0.0.1 in network byte order.
std::uint32_t LoopbackAddress();

// Opens an IPv4 stream or datagram socket (blocking mode, close-on-exec)
// into *socket.
[[nodiscard]] SocketResult OpenTcpSocket(SocketHandle* socket, int* osError);
[[nodiscard]] SocketResult OpenUdpSocket(SocketHandle* socket, int* osError);

// Closes the handle; the handle is gone even when the system reports a
// failure.
SocketResult CloseSocket(SocketHandle s, int* osError);

// Ends sending and receiving on a connected socket; a thread waiting on the
// socket wakes up. Never blocks. NotConnected when there is no connection.
SocketResult ShutdownSocket(SocketHandle s, int* osError);

// Ends a connection in order and releases the handle without blocking: the
// end-of-data mark follows the bytes still queued for sending, which the
// system goes on delivering after the handle is gone; bytes received but
// not read are discarded first, because closing over unread bytes would
// reset the connection and cut off what the peer is still reading. No
// lingering: the call never waits for the peer. The result is that of the
// close itself (the handle is gone anyway).
SocketResult CloseSocketGracefully(SocketHandle s, int* osError);

// Milliseconds since the peer of a connected TCP socket last sent anything:
// data, or an acknowledgement (of our data, a probe or a keep-alive). -1
// when the system does not tell. Never blocks.
int MsSincePeerHeard(SocketHandle s);

// Socket options; a failure means the system refused the option.
SocketResult SetNonBlocking(SocketHandle s, bool on, int* osError);
SocketResult SetTcpNoDelay(SocketHandle s, bool on, int* osError);
// Keep-alive probes after idleMs without traffic, then every intervalMs
// (this system counts in whole seconds: values are rounded up, at least 1 s).
SocketResult SetKeepAlive(SocketHandle s, bool on, int idleMs, int intervalMs, int* osError);
// Linger on close for seconds (on) or not at all. With lingering on, closing
// a socket whose bytes the peer does not take blocks for up to that time,
// even on a non-blocking socket.
SocketResult SetLinger(SocketHandle s, bool on, int seconds, int* osError);
SocketResult SetBroadcast(SocketHandle s, bool on, int* osError);
SocketResult SetReuseAddress(SocketHandle s, bool on, int* osError);

// Starts a connect. On a non-blocking socket: Ok when connected at once,
// InProgress when under way, else the failure. On a blocking socket it waits
// as long as the system does (callers use non-blocking sockets).
[[nodiscard]] SocketResult StartConnect(SocketHandle s, std::uint32_t address, int port, int* osError);

// Waits at most timeoutMs for a started connect to finish. Ok when
// connected; TimedOut; else why the connect failed (Refused, ...). When the
// wait itself fails the result is Other, with osError.
[[nodiscard]] SocketResult WaitConnected(SocketHandle s, int timeoutMs, int* osError);

// True when a connected socket's local and remote ends are the same address
// and port: a connect to a free local port can meet itself (TCP simultaneous
// open) when the system happens to pick that port for the caller's end.
bool IsConnectedToItself(SocketHandle s);

// Waits at most timeoutMs until bytes (or a close) can be read / until bytes
// can be sent: Ok when ready, TimedOut, else the failure (NotSocket for a
// handle that is no longer open).
[[nodiscard]] SocketResult WaitReadable(SocketHandle s, int timeoutMs, int* osError);
[[nodiscard]] SocketResult WaitWritable(SocketHandle s, int timeoutMs, int* osError);

// Non-blocking on a non-blocking socket. Receive: Ok with the byte count
// (> 0) in *received; Closed (count 0) when the peer closed in order; else
// WouldBlock (nothing there yet), ConnReset, NotSocket, ... Send: Ok with
// the count sent in *sent (may be short); WouldBlock when the send buffer is
// full. Sending never raises a signal when the peer is gone.
[[nodiscard]] SocketResult Receive(SocketHandle s, void* buffer, int length, int* received, int* osError);
[[nodiscard]] SocketResult Send(SocketHandle s, const void* bytes, int length, int* sent, int* osError);

// Bytes waiting to be received, in *count.
SocketResult BytesAvailable(SocketHandle s, int* count, int* osError);

// True when the peer has ended the connection (an in-order close or a reset)
// and every byte it sent before has been received; osError then holds the
// socket's pending error (0 for an in-order close). Never blocks.
bool PeerClosed(SocketHandle s, int* osError);

// Binds to address:port (port 0 picks a free port).
[[nodiscard]] SocketResult BindSocket(SocketHandle s, std::uint32_t address, int port, int* osError);
// The port the socket is bound to, in *port.
SocketResult LocalPort(SocketHandle s, int* port, int* osError);

// Sends one datagram; the count sent in *sent.
[[nodiscard]] SocketResult SendTo(SocketHandle s, const void* bytes, int length, std::uint32_t address, int port,
                                  int* sent, int* osError);
// Waits at most timeoutMs for one datagram: Ok with its byte count in
// *received (0 for an empty datagram); TimedOut when none came; else the
// failure. fromAddress/fromPort may be null.
[[nodiscard]] SocketResult ReceiveFrom(SocketHandle s, void* buffer, int length, int timeoutMs, int* received,
                                       std::uint32_t* fromAddress, int* fromPort, int* osError);

// Listens for TCP connections on address:port (0 picks a port): the socket
// in *listener, the port it is bound to in *boundPort.
[[nodiscard]] SocketResult OpenTcpListener(std::uint32_t address, int port, SocketHandle* listener, int* boundPort,
                                           int* osError);
// Waits at most timeoutMs for one connection, into *connection: Ok,
// TimedOut, or the failure.
[[nodiscard]] SocketResult AcceptConnection(SocketHandle listener, int timeoutMs, SocketHandle* connection,
                                            int* osError);

}  // namespace platform
