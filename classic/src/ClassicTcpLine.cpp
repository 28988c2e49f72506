/*
 * Opens a TCP connection to the printer as a Line and bounds every step of it in time. Open starts
 * the socket library, turns the address text into an IP, connects a non-blocking socket within
 * kConnectTimeoutMs, and rejects a socket that ends up connected to itself. Reads go through
 * GatherRead, with a wait for readability wrapped around each receive; writes loop over partial
 * sends until WriteLimitMs runs out. Close is shared by the destructor and Fail, so it resets the
 * handle and the started flag to make a second call harmless. OpenTcpLine hands out a line only
 * when Open succeeded.
 */
#include "ClassicLine.h"
#include "LineWaits.h"
#include "discovery/NetHelper.h"
#include "platform/Socket.h"

namespace classic {
namespace {

// A TCP connection to the printer. The older build connects a blocking
// socket and reads without a time-out; here the connect and every read and
// write have the serial port's bounds, so an address nobody answers or a
// printer that stays silent never holds the caller for good.
class TcpLine final : public Line {
 public:
  static constexpr int kConnectTimeoutMs = 5000;

  ~TcpLine() override { Close(); }

  bool Open(const std::string& address, int port) {
    int osError = 0;
    if (platform::StartSocketLibrary(&osError) != platform::SocketResult::Ok) return false;
    m_started = true;
    const std::uint32_t ip = CNetHelper::ToAddress(XStringA(address.c_str()));
    // Ports outside 1..65535 and an address that does not parse both end here, and Fail also stops
    // the library that was just started.
    if (ip == platform::kAddressNone || port <= 0 || port > 65535) return Fail();
    if (platform::OpenTcpSocket(&m_socket, &osError) != platform::SocketResult::Ok) return Fail();
    if (platform::SetNonBlocking(m_socket, true, &osError) != platform::SocketResult::Ok) return Fail();
    platform::SocketResult r = platform::StartConnect(m_socket, ip, port, &osError);
    // A non-blocking connect normally answers InProgress, so the connect time-out is applied here.
    if (r == platform::SocketResult::InProgress) r = platform::WaitConnected(m_socket, kConnectTimeoutMs, &osError);
    if (r != platform::SocketResult::Ok || platform::IsConnectedToItself(m_socket)) return Fail();
    return true;
  }

  int Read(std::uint8_t* area, int length) override {
    return GatherRead(area, length, m_timeouts, [this](std::uint8_t* at, int n, int waitMs) {
      int osError = 0;
      const platform::SocketResult ready = platform::WaitReadable(m_socket, waitMs, &osError);
      // A quiet socket gives 0, which GatherRead takes as nothing in time; any other wait failure
      // gives -1.
      if (ready == platform::SocketResult::TimedOut) return 0;
      if (ready != platform::SocketResult::Ok) return -1;
      int received = 0;
      const platform::SocketResult r = platform::Receive(m_socket, at, n, &received, &osError);
      if (r == platform::SocketResult::Ok) return received;
      // A receive that would block after the socket was reported readable is treated as no data,
      // not as an error.
      return r == platform::SocketResult::WouldBlock ? 0 : -1;
    });
  }

  int Write(const std::uint8_t* bytes, int length) override {
    const std::uint64_t start = platform::TickCountMs();
    const auto limit = static_cast<std::uint64_t>(WriteLimitMs(m_timeouts, length));
    int done = 0;
    // Each pass sends what is left, so a partial send simply continues from done; the loop ends
    // once the limit from WriteLimitMs has passed.
    while (done < length) {
      const std::uint64_t elapsed = platform::TickCountMs() - start;
      if (elapsed >= limit) break;
      int osError = 0;
      int sent = 0;
      const platform::SocketResult r = platform::Send(m_socket, bytes + done, length - done, &sent, &osError);
      if (r == platform::SocketResult::Ok) {
        done += sent;
      } else if (r == platform::SocketResult::WouldBlock) {
        // The wait uses only the time still left; a time-out here loops back, where the elapsed
        // check then ends the write.
        const platform::SocketResult w = platform::WaitWritable(m_socket, static_cast<int>(limit - elapsed), &osError);
        if (w != platform::SocketResult::Ok && w != platform::SocketResult::TimedOut) break;
      } else {
        break;
      }
    }
    // Only a write that sent nothing at all reports -1; 10 bytes sent out of 100 returns 10, and a
    // zero-length write returns 0.
    return done == 0 && length > 0 ? -1 : done;
  }

  void Close() override {
    int osError = 0;
    if (m_socket != platform::kInvalidSocket) {
      // The last bytes written still reach the printer after the handle is gone.
      platform::CloseSocketGracefully(m_socket, &osError);
      m_socket = platform::kInvalidSocket;
    }
    // The library is stopped once for each start, and the flag keeps a later Close from the
    // destructor from stopping it again.
    if (m_started) platform::StopSocketLibrary();
    m_started = false;
  }

 private:
  bool Fail() {
    Close();
    return false;
  }

  platform::SocketHandle m_socket = platform::kInvalidSocket;
  bool m_started = false;
  LineTimeouts m_timeouts;
};

}  // namespace

std::unique_ptr<Line> OpenTcpLine(const std::string& address, int port) {
  auto line = std::make_unique<TcpLine>();
  if (!line->Open(address, port)) return nullptr;
  return line;
}

}  // namespace classic
