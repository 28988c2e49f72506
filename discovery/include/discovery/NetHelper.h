#pragma once
#include <cstdint>
#include <vector>

#include "foundation/XString.h"
#include "platform/NetInterfaces.h"

// One local IPv4 interface that can broadcast.
struct NetInterfaceRecord {
  std::uint32_t flags = 0;         // platform::NetInterfaceFlag bits; always kIfUp and kIfBroadcast
  std::uint8_t address[4] = {};    // network byte order
  std::uint8_t broadcast[4] = {};  // network byte order
};

// Network helpers of the port layer: the local interface list and the
// dotted-address checks. Plain operations without state; none blocks.
class CNetHelper {
 public:
  // Lists the interfaces that are up, can broadcast and have an address
  // other than 0.0.0.0 and 127.0.0.1, in the system's order; returns their
  // count. With a null list it only counts. Failures are logged on the
  // general trace channel and give 0.
  static int GetNetworkInterfaceList(std::vector<NetInterfaceRecord>* list);

  // The filter of GetNetworkInterfaceList applied to a given list.
  static std::vector<NetInterfaceRecord> SelectBroadcastInterfaces(const std::vector<platform::NetInterface>& all);

  // True when text is four decimal parts 0..255 separated by dots and
  // nothing else (ParseDottedAddress, foundation/DottedAddress.h).
  static bool IsValidAddress(const XStringA& text);

  // The address of a text that passes IsValidAddress, in network byte order;
  // all ones (platform::kAddressNone) otherwise.
  static std::uint32_t ToAddress(const XStringA& text);
};
