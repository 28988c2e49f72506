/*
 * Makes a TCP connection to a printer behave as a platform device. Open parses "address:port",
 * starts the socket library and connects a non-blocking socket within kConnectTimeoutMs. Read and
 * Write then wait in steps of at most 50 ms, so Cancel, an atomic flag that may be set from any
 * thread, ends them soon. Close cancels, shuts the socket down gracefully, and stops the socket
 * library only if Open started it, which started_ tracks. Opens and writes record their outcome in
 * status_ and reads in readStatus_, so a read never hides the result of the last write.
 */
#include "TcpDevice.h"

#include <algorithm>

#include "discovery/NetHelper.h"

namespace classic {

TcpDevice::~TcpDevice() {
  Close();
}

platform::IoStatus TcpDevice::Open(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  // An already open device is left as it is and reported as a success.
  if (socket_ != platform::kInvalidSocket) return status_ = {};
  // Clearing the flag here keeps a Cancel or Close made before this open from ending the new
  // connection's first read or write.
  cancelled_.store(false);
  // The address is everything before the last colon. Without a colon the whole path is the address
  // and port stays 0, which is refused below as NotFound.
  const std::size_t colon = path.rfind(':');
  const std::string address = path.substr(0, colon);
  int port = 0;
  if (colon != std::string::npos) {
    // For "host:9100" port becomes 9100. A non-digit sets port to -1, and a port that has reached
    // 100000 turns to -1 at the next digit; later digits keep it negative, so both cases fail the
    // range check below.
    for (char c : path.substr(colon + 1)) port = (c >= '0' && c <= '9' && port < 100000) ? port * 10 + (c - '0') : -1;
  }
  const std::uint32_t ip = CNetHelper::ToAddress(XStringA(address.c_str()));
  if (ip == platform::kAddressNone || port <= 0 || port > 65535) {
    return status_ = platform::StatusOf(platform::IoResult::NotFound);
  }
  int osError = 0;
  if (platform::StartSocketLibrary(&osError) != platform::SocketResult::Ok) {
    return status_ = {platform::IoResult::Failed, osError};
  }
  started_ = true;
  platform::SocketHandle s = platform::kInvalidSocket;
  platform::SocketResult r = platform::OpenTcpSocket(&s, &osError);
  if (r == platform::SocketResult::Ok) r = platform::SetNonBlocking(s, true, &osError);
  if (r == platform::SocketResult::Ok) r = platform::StartConnect(s, ip, port, &osError);
  if (r == platform::SocketResult::InProgress) r = platform::WaitConnected(s, kConnectTimeoutMs, &osError);
  // A connection that landed on its own socket counts as refused, so it is also reported as
  // NotFound.
  if (r == platform::SocketResult::Ok && platform::IsConnectedToItself(s)) r = platform::SocketResult::Refused;
  // On any failure the socket and the library start are undone, leaving the device closed with
  // started_ false.
  if (r != platform::SocketResult::Ok) {
    int ignored = 0;
    if (s != platform::kInvalidSocket) platform::CloseSocket(s, &ignored);
    platform::StopSocketLibrary();
    started_ = false;
    return status_ = {r == platform::SocketResult::Refused ? platform::IoResult::NotFound : platform::IoResult::Failed,
                      osError};
  }
  socket_ = s;
  return status_ = {};
}

bool TcpDevice::IsOpen() const {
  std::lock_guard<std::mutex> hold(lock_);
  return socket_ != platform::kInvalidSocket;
}

void TcpDevice::Cancel() {
  cancelled_.store(true);
}

void TcpDevice::Close() {
  // Cancel comes before the lock so that a Read or Write loop, which checks the flag without
  // taking the lock, stops at its next step.
  Cancel();
  std::lock_guard<std::mutex> hold(lock_);
  int osError = 0;
  if (socket_ != platform::kInvalidSocket) {
    // The last bytes written still reach the printer after the handle is gone.
    platform::CloseSocketGracefully(socket_, &osError);
    socket_ = platform::kInvalidSocket;
  }
  // This balances a successful StartSocketLibrary in Open; a device that never got that far stops
  // nothing.
  if (started_) platform::StopSocketLibrary();
  started_ = false;
}

// Passing the count through lets each exit of Write record its status and return in one statement.
int TcpDevice::Finish(platform::IoResult result, int osError, int count) {
  status_ = {result, osError};
  return count;
}

int TcpDevice::FinishRead(platform::IoResult result, int osError, int count) {
  readStatus_ = {result, osError};
  return count;
}

int TcpDevice::Read(void* buffer, int n, platform::Deadline deadline) {
  if (socket_ == platform::kInvalidSocket) return FinishRead(platform::IoResult::Gone, 0, -1);
  if (n <= 0) return FinishRead(platform::IoResult::Ok, 0, 0);
  int osError = 0;
  // Waits in short steps so that a cancel ends the wait soon.
  for (;;) {
    if (cancelled_.load()) return FinishRead(platform::IoResult::Cancelled, 0, 0);
    // Each wait lasts at most 50 ms, less when the deadline is nearer, so a cancel is seen within
    // about 50 ms.
    const int step = std::min(deadline.RemainingMs(), 50);
    const platform::SocketResult ready = platform::WaitReadable(socket_, step, &osError);
    if (ready == platform::SocketResult::Ok) break;
    if (ready != platform::SocketResult::TimedOut) return FinishRead(platform::IoResult::Failed, osError, -1);
    // A read that runs out of time is not an error: it returns 0 with status Ok.
    if (deadline.Expired()) return FinishRead(platform::IoResult::Ok, 0, 0);
  }
  int received = 0;
  const platform::SocketResult r = platform::Receive(socket_, buffer, n, &received, &osError);
  if (r == platform::SocketResult::Ok) return FinishRead(platform::IoResult::Ok, 0, received);
  // WouldBlock after the socket reported readable also counts as no data yet.
  if (r == platform::SocketResult::WouldBlock) return FinishRead(platform::IoResult::Ok, 0, 0);
  // A peer that closed or reset the connection gives Gone and -1, the same result as reading a
  // device that is not open.
  if (r == platform::SocketResult::Closed || r == platform::SocketResult::ConnReset) {
    return FinishRead(platform::IoResult::Gone, osError, -1);
  }
  return FinishRead(platform::IoResult::Failed, osError, -1);
}

int TcpDevice::Write(const void* bytes, int n, platform::Deadline deadline) {
  if (socket_ == platform::kInvalidSocket) return Finish(platform::IoResult::Gone, 0, -1);
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  int done = 0;
  int osError = 0;
  while (done < n) {
    if (cancelled_.load()) return Finish(platform::IoResult::Cancelled, 0, done);
    int sent = 0;
    const platform::SocketResult r = platform::Send(socket_, p + done, n - done, &sent, &osError);
    if (r == platform::SocketResult::Ok) {
      done += sent;
      continue;
    }
    if (r != platform::SocketResult::WouldBlock) {
      // A failure after some bytes went out returns the partial count, so the caller can tell how
      // much was sent; only a failure before the first byte returns -1.
      return Finish(platform::IoResult::Failed, osError, done > 0 ? done : -1);
    }
    // The deadline is checked only when the socket would block, so a write that never blocks
    // finishes even past its deadline; on expiry the bytes sent so far are returned with TimedOut.
    if (deadline.Expired()) return Finish(platform::IoResult::TimedOut, 0, done);
    const platform::SocketResult w = platform::WaitWritable(socket_, std::min(deadline.RemainingMs(), 50), &osError);
    if (w != platform::SocketResult::Ok && w != platform::SocketResult::TimedOut) {
      return Finish(platform::IoResult::Failed, osError, done > 0 ? done : -1);
    }
  }
  return Finish(platform::IoResult::Ok, 0, done);
}

platform::IoStatus TcpDevice::LastStatus() const {
  return status_;
}

platform::IoStatus TcpDevice::LastReadStatus() const {
  return readStatus_;
}

}  // namespace classic
