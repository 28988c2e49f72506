/*
 * Sends one ICMP echo request to an IPv4 address and waits for the matching reply. SendEcho opens
 * an IcmpSocket, which prefers an unprivileged datagram socket and falls back to a raw one. It
 * builds an 8-byte header carrying the process id and a sequence number taken from a shared
 * counter, checksums the header and sends it. It then polls in slices of at most kCancelSliceMs,
 * also watching an optional second socket, until a matching reply, the cancel flag, activity on
 * the watched socket, an error or the deadline ends the wait. EchoAvailable only tries to open
 * such a socket.
 */
#include "platform/Icmp.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Deadline.h"

namespace platform {
namespace {

constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;
constexpr int kHeaderLength = 8;
constexpr int kCancelSliceMs = 50;

// Shared by all threads, so concurrent echoes get different sequence numbers; being 16-bit, it
// wraps back to 0 after 65535.
std::atomic<std::uint16_t> g_sequence{1};

struct IcmpSocket {
  int fd = -1;
  bool raw = false;
  int osError = 0;
  // An environment setting of "off" disables echoes as though permission had been refused (EPERM).
  // When the datagram socket fails, its errno is kept unless the raw socket fails too, in which
  // case the raw socket's errno replaces it.
  IcmpSocket() {
    const char* setting = std::getenv("VELMARA_ICMP");
    if (setting != nullptr && std::strcmp(setting, "off") == 0) {
      osError = EPERM;
      return;
    }
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
      osError = errno;
      fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
      raw = fd >= 0;
      if (fd < 0) osError = errno;
    }
  }
  ~IcmpSocket() {
    if (fd >= 0) ::close(fd);
  }
  // Copying is deleted so that the descriptor is closed exactly once, by the one owner.
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;
};

// Sums big-endian 16-bit words, adds an odd last byte as a high half, folds carries back in and
// complements the result. For example, with id 0x1234 and sequence 1 (checksum bytes still zero):
// 0x0800 + 0x1234 + 0x0001 = 0x1A35, which complements to 0xE5CA.
std::uint16_t Checksum(const std::uint8_t* bytes, int n) {
  std::uint32_t sum = 0;
  for (int i = 0; i + 1 < n; i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if ((n & 1) != 0) sum += static_cast<std::uint32_t>(bytes[n - 1] << 8);
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// True when the datagram is the echo reply to (id, sequence). A raw socket
// delivers the IP header too, and sees every ICMP packet of the host; a
// datagram socket delivers only replies to its own id (the system sets it).
bool IsOurReply(const std::uint8_t* packet, int n, bool raw, std::uint16_t id, std::uint16_t sequence) {
  int offset = 0;
  if (raw) {
    if (n < 20) return false;
    // The low four bits of the first IP byte give the header length in 32-bit words, so 5 means a
    // 20-byte header.
    offset = (packet[0] & 0x0F) * 4;
  }
  if (n - offset < kHeaderLength) return false;
  const std::uint8_t* icmp = packet + offset;
  if (icmp[0] != kEchoReply || icmp[1] != 0) return false;
  const std::uint16_t gotId = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
  const std::uint16_t gotSequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
  return gotSequence == sequence && (!raw || gotId == id);
}

}  // namespace

bool EchoAvailable() {
  // Opens a socket and closes it at once; true means that SendEcho will get past socket creation.
  return IcmpSocket().fd >= 0;
}

EchoReply SendEcho(std::uint32_t address, int timeoutMs, const std::atomic<bool>* cancel, SocketHandle watchSocket) {
  const int watch = static_cast<int>(watchSocket);
  EchoReply reply;
  IcmpSocket sock;
  if (sock.fd < 0) {
    reply.result = EchoResult::Unavailable;
    reply.osError = sock.osError;
    return reply;
  }

  // Truncated to 16 bits. Only a raw socket compares it in IsOurReply.
  const std::uint16_t id = static_cast<std::uint16_t>(::getpid());
  const std::uint16_t sequence = g_sequence.fetch_add(1);
  std::uint8_t request[kHeaderLength] = {kEchoRequest,
                                         0,
                                         0,
                                         0,
                                         static_cast<std::uint8_t>(id >> 8),
                                         static_cast<std::uint8_t>(id),
                                         static_cast<std::uint8_t>(sequence >> 8),
                                         static_cast<std::uint8_t>(sequence)};
  const std::uint16_t sum = Checksum(request, kHeaderLength);
  request[2] = static_cast<std::uint8_t>(sum >> 8);
  request[3] = static_cast<std::uint8_t>(sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  // The address is stored as given, so the caller must pass it in network byte order.
  to.sin_addr.s_addr = address;
  // The deadline starts before sendto, so the timeout covers the whole exchange and roundTripMs
  // includes the time spent sending.
  const Deadline until = Deadline::After(timeoutMs);
  if (::sendto(sock.fd, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
    reply.result = EchoResult::Error;
    reply.osError = errno;
    return reply;
  }

  // Wait in short slices so that a raised cancel flag ends the wait soon.
  std::uint8_t packet[1500];
  for (;;) {
    if (cancel != nullptr && cancel->load()) {
      reply.result = EchoResult::Cancelled;
      return reply;
    }
    const int left = until.RemainingMs();
    if (left <= 0) {
      reply.result = EchoResult::TimedOut;
      return reply;
    }
    pollfd p[2] = {{sock.fd, POLLIN, 0}, {watch, POLLIN, 0}};
    // Only the echo socket is polled when no watch socket is given. Each wait lasts kCancelSliceMs
    // or the remaining time, whichever is shorter.
    const int r = ::poll(p, watch >= 0 ? 2 : 1, left < kCancelSliceMs ? left : kCancelSliceMs);
    if (r < 0 && errno != EINTR) {
      reply.result = EchoResult::Error;
      reply.osError = errno;
      return reply;
    }
    // An empty slice or an EINTR goes back to check the cancel flag and the deadline again.
    if (r <= 0) continue;
    // Any event on the watch socket, including an error or a hang-up, ends the wait, even when a
    // reply arrived in the same poll.
    if (watch >= 0 && p[1].revents != 0) {
      reply.result = EchoResult::Interrupted;
      return reply;
    }
    if (p[0].revents == 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(sock.fd, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    // Other ICMP traffic and replies to earlier sequence numbers are dropped, and the wait goes
    // on.
    if (!IsOurReply(packet, static_cast<int>(n), sock.raw, id, sequence)) continue;
    reply.result = EchoResult::Reply;
    reply.from = from.sin_addr.s_addr;
    reply.roundTripMs = until.ElapsedMs();
    return reply;
  }
}

}  // namespace platform
