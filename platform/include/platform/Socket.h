#pragma once
#include <cstdint>
#include <string>

// IPv4 TCP and UDP sockets for the network port and network discovery.
//
// Addresses are 32-bit values in network byte order (as they travel on the
// wire); ports are host-order integers. Every call returns at once unless it
// names a time-out, and no call waits longer than the time-out it is given.
// Failures come back as a SocketResult plus the operating-system error code
// (osError, 0 when none) for the trace line; errno never leaks past this
// layer. A socket may be used by two threads at once only as the network
// port does it: one sending, one receiving; closing must wait until the
// other user is done (Shutdown wakes a thread blocked in a wait).
namespace platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// The all-ones address, also the "not an address" answer of address conversions.
constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

enum class SocketResult : int {
  Ok = 0,
  WouldBlock,  // the non-blocking call could not proceed now (buffer full or empty)
  InProgress,  // a non-blocking connect has started
  TimedOut,    // the wait ran out
  ConnReset,   // the peer reset the connection
  NotSocket,   // the handle is not (or no longer) a socket
  Refused,     // nobody listens at the address
  Closed,      // the peer closed the connection in order
  Other,       // anything else; see osError
};

// Starts and stops the socket library for one user. POSIX needs no start:
// both always succeed; kept so that callers pair them as other systems need.
bool StartSocketLibrary(int* osError);
void StopSocketLibrary();

// Dotted text of an address.
std::string FormatAddress(std::uint32_t address);
// The loopback address 127.0.0.1 in network byte order.
std::uint32_t LoopbackAddress();

// Opens an IPv4 stream or datagram socket (blocking mode, close-on-exec).
// kInvalidSocket on failure.
SocketHandle OpenTcpSocket(int* osError);
SocketHandle OpenUdpSocket(int* osError);

// Closes the handle; false when the system refused (the handle is gone anyway).
bool CloseSocket(SocketHandle s, int* osError);

// Ends sending and receiving on a connected socket; a thread waiting on the
// socket wakes up. Never blocks. False when the socket was not connected.
bool ShutdownSocket(SocketHandle s, int* osError);

// Ends a connection in order and releases the handle without blocking: the
// end-of-data mark follows the bytes still queued for sending, which the
// system goes on delivering after the handle is gone; bytes received but
// not read are discarded first, because closing over unread bytes would
// reset the connection and cut off what the peer is still reading. No
// lingering: the call never waits for the peer. False when the system
// refused the close (the handle is gone anyway).
bool CloseSocketGracefully(SocketHandle s, int* osError);

// Milliseconds since the peer of a connected TCP socket last sent anything:
// data, or an acknowledgement (of our data, a probe or a keep-alive). -1
// when the system does not tell. Never blocks.
int MsSincePeerHeard(SocketHandle s);

// Socket options. Each returns false with osError when the system refuses.
bool SetNonBlocking(SocketHandle s, bool on, int* osError);
bool SetTcpNoDelay(SocketHandle s, bool on, int* osError);
// Keep-alive probes after idleMs without traffic, then every intervalMs
// (this system counts in whole seconds: values are rounded up, at least 1 s).
bool SetKeepAlive(SocketHandle s, bool on, int idleMs, int intervalMs, int* osError);
// Linger on close for seconds (on) or not at all. With lingering on, closing
// a socket whose bytes the peer does not take blocks for up to that time,
// even on a non-blocking socket.
bool SetLinger(SocketHandle s, bool on, int seconds, int* osError);
bool SetBroadcast(SocketHandle s, bool on, int* osError);
bool SetReuseAddress(SocketHandle s, bool on, int* osError);

// Starts a connect. On a non-blocking socket: Ok when connected at once,
// InProgress when under way, else the failure. On a blocking socket it waits
// as long as the system does (callers use non-blocking sockets).
SocketResult StartConnect(SocketHandle s, std::uint32_t address, int port, int* osError);

// Waits at most timeoutMs for a started connect to finish. Ok when
// connected; TimedOut; Refused or Other (with osError) when it failed.
SocketResult WaitConnected(SocketHandle s, int timeoutMs, int* osError);

// True when a connected socket's local and remote ends are the same address
// and port: a connect to a free local port can meet itself (TCP simultaneous
// open) when the system happens to pick that port for the caller's end.
bool IsConnectedToItself(SocketHandle s);

// Waits at most timeoutMs until bytes (or a close) can be read / until bytes
// can be sent. 1 ready, 0 time-out, -1 error (osError).
int WaitReadable(SocketHandle s, int timeoutMs, int* osError);
int WaitWritable(SocketHandle s, int timeoutMs, int* osError);

// Non-blocking on a non-blocking socket. Receive: byte count (> 0), 0 when
// the peer closed in order (result Closed), -1 on failure with result
// WouldBlock, ConnReset, NotSocket or Other. Send: byte count (may be short),
// -1 on failure (WouldBlock when the send buffer is full). Sending never
// raises a signal when the peer is gone.
int Receive(SocketHandle s, void* buffer, int length, SocketResult* result, int* osError);
int Send(SocketHandle s, const void* bytes, int length, SocketResult* result, int* osError);

// Bytes waiting to be received; -1 on failure.
int BytesAvailable(SocketHandle s, int* osError);

// True when the peer has ended the connection (an in-order close or a reset)
// and every byte it sent before has been received; osError then holds the
// socket's pending error (0 for an in-order close). Never blocks.
bool PeerClosed(SocketHandle s, int* osError);

// Binds to address:port (port 0 picks a free port).
bool BindSocket(SocketHandle s, std::uint32_t address, int port, int* osError);
// The port the socket is bound to; -1 on failure.
int LocalPort(SocketHandle s);

// Sends one datagram. Byte count, or -1 on failure.
int SendTo(SocketHandle s, const void* bytes, int length, std::uint32_t address, int port, int* osError);
// Waits at most timeoutMs for one datagram. Byte count (0 for an empty
// datagram), -1 on failure, -2 on time-out. fromAddress/fromPort may be null.
int ReceiveFrom(SocketHandle s, void* buffer, int length, int timeoutMs, std::uint32_t* fromAddress, int* fromPort,
                int* osError);

// Listens for TCP connections on address:port (0 picks a port); the bound
// port goes to boundPort. kInvalidSocket on failure.
SocketHandle OpenTcpListener(std::uint32_t address, int port, int* boundPort, int* osError);
// Waits at most timeoutMs for one connection; kInvalidSocket on time-out or failure.
SocketHandle AcceptConnection(SocketHandle listener, int timeoutMs, int* osError);

}  // namespace platform
