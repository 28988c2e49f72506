/*
 * Lists the host's IPv4 interface addresses through getifaddrs and translates the OS interface
 * flags into the platform's kIf bits. Each IPv4 address yields its own entry, so an interface with
 * several addresses appears several times. Entries are appended to out, which is never cleared
 * first.
 */
#include "platform/NetInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>

namespace platform {
namespace {

std::uint32_t TranslateFlags(unsigned int os) {
  std::uint32_t flags = 0;
  if ((os & IFF_UP) != 0) flags |= kIfUp;
  if ((os & IFF_BROADCAST) != 0) flags |= kIfBroadcast;
  if ((os & IFF_LOOPBACK) != 0) flags |= kIfLoopback;
  if ((os & IFF_POINTOPOINT) != 0) flags |= kIfPointToPoint;
  if ((os & IFF_RUNNING) != 0) flags |= kIfRunning;
  if ((os & IFF_MULTICAST) != 0) flags |= kIfMulticast;
  return flags;
}

// Gives 0 for a null or non-IPv4 address; a real address stays in network byte order.
std::uint32_t AddressOf(const sockaddr* sa) {
  if (sa == nullptr || sa->sa_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
}

}  // namespace

bool ListIPv4Interfaces(std::vector<NetInterface>& out, int* osError) {
  if (osError != nullptr) *osError = 0;
  ifaddrs* list = nullptr;
  // On failure osError holds errno, and out is left as it was.
  if (::getifaddrs(&list) != 0) {
    if (osError != nullptr) *osError = errno;
    return false;
  }
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // Entries without an address, and those of other families, are skipped.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    NetInterface entry;
    entry.name = it->ifa_name != nullptr ? it->ifa_name : "";
    entry.flags = TranslateFlags(it->ifa_flags);
    entry.address = AddressOf(it->ifa_addr);
    // ifa_broadaddr shares its slot with the point-to-point peer address.
    if ((it->ifa_flags & IFF_BROADCAST) != 0) entry.broadcast = AddressOf(it->ifa_broadaddr);
    out.push_back(entry);
  }
  ::freeifaddrs(list);
  return true;
}

}  // namespace platform
