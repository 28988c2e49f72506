#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The computer's IPv4 network interfaces.
namespace platform {

// Interface flags of this system's own numbering (translated from the OS).
enum NetInterfaceFlag : std::uint32_t {
  kIfUp = 0x1,
  kIfBroadcast = 0x2,
  kIfLoopback = 0x8,
  kIfPointToPoint = 0x10,
  kIfRunning = 0x40,
  kIfMulticast = 0x1000,
};

struct NetInterface {
  std::string name;
  std::uint32_t flags = 0;      // NetInterfaceFlag bits
  std::uint32_t address = 0;    // IPv4 address, network byte order
  std::uint32_t broadcast = 0;  // broadcast address (0 when none), network byte order
};

// Appends one entry per IPv4 address of every interface, in the order the
// system lists them. False (osError set) when the list cannot be read; the
// output is then left as it was. Never blocks.
bool ListIPv4Interfaces(std::vector<NetInterface>& out, int* osError);

}  // namespace platform
