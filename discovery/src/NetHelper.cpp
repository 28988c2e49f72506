/*
 * Finds the IPv4 interfaces that a broadcast can go out on, and converts dotted address text.
 * GetNetworkInterfaceList starts the socket library, asks the platform for every IPv4 interface
 * and stops the library again. It then passes the list through SelectBroadcastInterfaces, which
 * keeps the usable broadcast interfaces as NetInterfaceRecord. IsValidAddress and ToAddress both
 * use ParseDottedAddress, so any text the check accepts converts to the same four bytes.
 */
#include "discovery/NetHelper.h"

#include <cstring>

#include "foundation/DottedAddress.h"
#include "foundation/TraceLog.h"
#include "platform/Socket.h"

std::vector<NetInterfaceRecord> CNetHelper::SelectBroadcastInterfaces(const std::vector<platform::NetInterface>& all) {
  // An interface must be both up and broadcast-capable; either flag alone is not enough.
  constexpr std::uint32_t kWanted = platform::kIfUp | platform::kIfBroadcast;
  const std::uint32_t loopback = platform::LoopbackAddress();
  std::vector<NetInterfaceRecord> kept;
  for (const auto& entry : all) {
    if ((entry.flags & kWanted) != kWanted) continue;
    // Only 127.0.0.1 itself is left out; other loopback addresses stay.
    if (entry.address == 0 || entry.address == loopback) continue;
    NetInterfaceRecord record;
    record.flags = entry.flags;
    // The address and broadcast values are copied byte for byte into the record's 4-byte arrays.
    std::memcpy(record.address, &entry.address, 4);
    std::memcpy(record.broadcast, &entry.broadcast, 4);
    kept.push_back(record);
  }
  return kept;
}

// Returns how many interfaces were kept, or 0 after any failure. list may be null to get only the
// count; on failure it is left as it was.
int CNetHelper::GetNetworkInterfaceList(std::vector<NetInterfaceRecord>* list) {
  static const char* const kOp = "CNetHelper::GetNetworkInterfaceList";
  int osError = 0;
  const platform::SocketResult started = platform::StartSocketLibrary(&osError);
  if (started != platform::SocketResult::Ok) {
    TRV_ERROR(kTraceGeneral, kOp, "%s, (%d)", "Could not open Windows connection.", osError);
    TRV_INFO(kTraceGeneral, kOp, "socket library start failed: %s (%d)", platform::SocketResultName(started), osError);
    return 0;
  }
  std::vector<platform::NetInterface> all;
  if (!platform::ListIPv4Interfaces(all, &osError)) {
    TRV_ERROR(kTraceGeneral, kOp, "%s, (%d)", "WSAIoctl failed with", osError);
    platform::StopSocketLibrary();
    return 0;
  }
  // The library is stopped on both paths before filtering, which needs no sockets.
  platform::StopSocketLibrary();
  std::vector<NetInterfaceRecord> kept = SelectBroadcastInterfaces(all);
  const int count = static_cast<int>(kept.size());
  if (list != nullptr) *list = std::move(kept);
  return count;
}

bool CNetHelper::IsValidAddress(const XStringA& text) {
  DottedAddressBytes bytes{};
  return ParseDottedAddress(text.View(), bytes);
}

std::uint32_t CNetHelper::ToAddress(const XStringA& text) {
  // Read as decimal like the check: the usual system conversion would take a
  // leading zero as octal (017 as 15).
  DottedAddressBytes bytes{};
  // Text that fails the check gives platform::kAddressNone, never a partial address.
  if (!ParseDottedAddress(text.View(), bytes)) return platform::kAddressNone;
  std::uint32_t address = 0;  // network byte order: the bytes as they travel
  std::memcpy(&address, bytes.data(), sizeof address);
  return address;
}
