/*
 * Lists every IPv4 unicast address of every adapter, one NetInterface per address, and appends
 * them to out only after the whole list was read.
 */
#include "platform/NetInterfaces.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// The adapter list declarations need the Winsock headers first.
#include <iphlpapi.h>

#include <vector>

#include "Text.h"

namespace platform {

bool ListIPv4Interfaces(std::vector<NetInterface>& out, int* osError) {
  if (osError != nullptr) *osError = 0;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // Start with 16 KiB. Each overflow answer rewrites size with what the system needs, for at most
  // four tries.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> storage;
  ULONG r = ERROR_BUFFER_OVERFLOW;
  // The list may grow between the two calls: ask again with the new size.
  for (int attempt = 0; attempt < 4 && r == ERROR_BUFFER_OVERFLOW; ++attempt) {
    storage.assign(size, 0);
    r = ::GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()), &size);
  }
  // No adapters at all is success, with nothing appended.
  if (r == ERROR_NO_DATA) return true;
  if (r != ERROR_SUCCESS) {
    if (osError != nullptr) *osError = static_cast<int>(r);
    return false;
  }
  std::vector<NetInterface> found;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()); a != nullptr; a = a->Next) {
    std::uint32_t kind = 0;
    if (a->OperStatus == IfOperStatusUp) kind |= kIfUp | kIfRunning;
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
      kind |= kIfLoopback;
    } else if (a->IfType == IF_TYPE_PPP) {
      kind |= kIfPointToPoint;
    } else {
      // Any other adapter type is taken to broadcast.
      kind |= kIfBroadcast;
    }
    if ((a->Flags & IP_ADAPTER_NO_MULTICAST) == 0) kind |= kIfMulticast;
    for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
      NetInterface item;
      item.name = win::Narrow(a->FriendlyName);
      item.flags = kind;
      item.address = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr;
      if ((kind & kIfBroadcast) != 0 && u->OnLinkPrefixLength < 32) {
        const std::uint32_t hostBits = 0xFFFFFFFFu >> u->OnLinkPrefixLength;
        item.broadcast = item.address | htonl(hostBits);
      }
      found.push_back(std::move(item));
    }
  }
  out.insert(out.end(), found.begin(), found.end());
  return true;
}

}  // namespace platform
