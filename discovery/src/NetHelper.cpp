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
  platform::StopSocketLibrary();
  std::vector<NetInterfaceRecord> kept = SelectBroadcastInterfaces(all);
  const int count = static_cast<int>(kept.size());
  if (list != nullptr) *list = std::move(kept);
  return count;
}

bool CNetHelper::IsValidAddress(const XStringA& text) {
  // Pieces between dots, empty ones skipped; each must read as a decimal
  // 0..255 (a negative number reads as a huge unsigned value and fails, and
  // so does a number too large for an int instead of wrapping into range).
  int pieces = 0;
  int begin = 0;
  for (int i = 0; i <= text.GetLength(); ++i) {
    if (i < text.GetLength() && text[i] != '.') continue;
    if (i > begin) {
      int value = 0;
      if (++pieces > 4 || !text.Mid(begin, i - begin).ToIntChecked(value) || static_cast<unsigned>(value) > 255u) {
        return false;
      }
    }
    begin = i + 1;
  }
  return pieces == 4;
}

std::uint32_t CNetHelper::ToAddress(const XStringA& text) {
  if (!IsValidAddress(text)) return platform::kAddressNone;
  // Exactly four pieces of decimal digits. The usual system conversion reads
  // a leading zero as octal (0177 as 127), which the check above reads as
  // decimal 177: the address is read here, as decimal, so both agree.
  std::uint8_t bytes[4] = {};
  int piece = 0;
  int value = -1;
  for (int i = 0; i <= text.GetLength(); ++i) {
    const char c = i < text.GetLength() ? text[i] : '.';
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return platform::kAddressNone;
      continue;
    }
    if (c != '.' || value < 0 || piece >= 4) return platform::kAddressNone;
    bytes[piece++] = static_cast<std::uint8_t>(value);
    value = -1;
  }
  if (piece != 4) return platform::kAddressNone;
  std::uint32_t address = 0;  // network byte order: the bytes as they travel
  std::memcpy(&address, bytes, sizeof address);
  return address;
}
