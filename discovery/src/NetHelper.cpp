#include "discovery/NetHelper.h"

#include <cstring>

#include "foundation/TraceLog.h"
#include "platform/Socket.h"

std::vector<NetInterfaceRecord> CNetHelper::SelectBroadcastInterfaces(const std::vector<platform::NetInterface>& all) {
  constexpr std::uint32_t kWanted = platform::kIfUp | platform::kIfBroadcast;
  const std::uint32_t loopback = platform::LoopbackAddress();
  std::vector<NetInterfaceRecord> kept;
  for (const auto& entry : all) {
    if ((entry.flags & kWanted) != kWanted) continue;
    // Only 127.0.0.1 itself is left out; other loopback addresses stay.
    if (entry.address == 0 || entry.address == loopback) continue;
    NetInterfaceRecord record;
    record.flags = entry.flags;
    std::memcpy(record.address, &entry.address, 4);
    std::memcpy(record.broadcast, &entry.broadcast, 4);
    kept.push_back(record);
  }
  return kept;
}

int CNetHelper::GetNetworkInterfaceList(std::vector<NetInterfaceRecord>* list) {
  static const char* const kOp = "CNetHelper::GetNetworkInterfaceList";
  int osError = 0;
  if (!platform::StartSocketLibrary(&osError)) {
    TRV_ERROR(kTraceGeneral, kOp, "%s, (%d)", "Could not open Windows connection.", osError);
    return 0;
  }
  std::vector<platform::NetInterface> all;
  if (!platform::ListIPv4Interfaces(all, &osError)) {
    TRV_ERROR(kTraceGeneral, kOp, "%s, (%d)", "WSAIoctl failed with", osError);
    platform::StopSocketLibrary();
    return 0;
  }
  platform::StopSocketLibrary();
  std::vector<NetInterfaceRecord> kept = SelectBroadcastInterfaces(all);
  const int count = static_cast<int>(kept.size());
  if (list != nullptr) *list = std::move(kept);
  return count;
}

bool CNetHelper::IsValidAddress(const XStringA& text) {
  // Pieces between dots, empty ones skipped; each must read as 0..255
  // (a negative number reads as a huge unsigned value and fails).
  int pieces = 0;
  int begin = 0;
  for (int i = 0; i <= text.GetLength(); ++i) {
    if (i < text.GetLength() && text[i] != '.') continue;
    if (i > begin) {
      if (++pieces > 4 || static_cast<unsigned>(text.Mid(begin, i - begin).ToInt()) > 255u) return false;
    }
    begin = i + 1;
  }
  return pieces == 4;
}

std::uint32_t CNetHelper::ToAddress(const XStringA& text) {
  if (!IsValidAddress(text)) return platform::kAddressNone;
  return platform::ParseDottedAddress(text.c_str());
}
