#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Socket.h"

// ICMP echo ("ping") to one IPv4 address.
//
// On Linux it uses an unprivileged ICMP datagram socket where the system
// allows it (the group is in net.ipv4.ping_group_range), otherwise a raw ICMP
// socket (needs root or CAP_NET_RAW); on Windows the system's ICMP helper
// (IcmpSendEcho2), which needs no rights. When neither can be opened the echo
// answers Unavailable at once, so that the caller can fall back on other
// signs of life. The environment variable VELMARA_ICMP=off makes every echo
// answer Unavailable, as on a system without ICMP sockets. Any thread may
// call it; calls are independent.
namespace platform {

enum class EchoResult : int {
  Reply = 0,    // an echo reply came from the address
  TimedOut,     // no reply within the time-out
  Cancelled,    // the cancel flag was raised while waiting
  Interrupted,  // the watched socket became readable while waiting
  Unavailable,  // no ICMP socket can be opened on this system
  Error,        // sending failed (osError)
};

struct EchoReply {
  EchoResult result = EchoResult::Error;
  std::uint32_t from = 0;  // address that answered (network byte order)
  int roundTripMs = 0;     // measured from send to reply
  int osError = 0;
};

// Sends one echo request with an empty payload to address (network byte
// order) and waits at most timeoutMs for its reply. Blocks for at most
// timeoutMs; when cancel is given it is looked at every 50 ms and ends the
// wait early. When watch is a socket (not kInvalidSocket), the wait also ends at once
// (Interrupted) as soon as that socket has bytes or an end to read, so that
// a caller never leaves a reply unread while it pings.
EchoReply SendEcho(std::uint32_t address, int timeoutMs, const std::atomic<bool>* cancel = nullptr,
                   SocketHandle watch = kInvalidSocket);

// True when this process can open an ICMP socket of either kind.
bool EchoAvailable();

}  // namespace platform
