/*
 * Keeps a data queue, a status queue and optional listeners for each device, and routes the port's
 * incoming bytes to them. Data goes to a data listener when one is set and to the queue otherwise,
 * except in gateway mode. Status blocks go the same way, to a status listener or the status queue.
 * SeparateStatus splits a mixed stream by matching bytes position by position with IsStatusByte,
 * and keeps a partial match in the device between calls. Power changes go to the power listeners
 * of all devices.
 */
#include "port/TRVParser.h"

#include "foundation/TraceLog.h"

namespace {
// The constructor reserves these capacities in each device's data and status queues.
constexpr int kDataQueueStart = 8;
constexpr int kStatusQueueStart = 4;
}  // namespace

CTRVParser::CTRVParser(int portId, bool gatewayMode) : portId_(portId), gatewayMode_(gatewayMode) {
  for (Device& d : devices_) {
    d.data.Reserve(kDataQueueStart);
    d.status.Reserve(kStatusQueueStart);
  }
}

CTRVParser::~CTRVParser() = default;

void CTRVParser::EnqueueData(int deviceId, const std::uint8_t* bytes, int length) {
  if (length <= 0 || bytes == nullptr || !InRange(deviceId)) return;
  Device& d = devices_[deviceId];
  // Either kind of listener counts. With neither set, the bytes stay in the data queue, which
  // DataQueue returns.
  const bool anyListener = d.dataListener != nullptr || d.dataListenerCtx != nullptr;
  if (!anyListener) {
    d.data.Append(bytes, length);
    TRV_INFO(portId_, "CTRVParser::EnqueueData", "input Queue Data : deviceId=%d, len=%d", deviceId, length);
    return;
  }
  // In gateway mode, devices 255 and 0 always queue even when a listener is set. Other devices
  // reach only the context listener, so a plain listener on its own receives nothing.
  if (gatewayMode_) {
    if (deviceId == 255 || deviceId == 0) {
      d.data.Append(bytes, length);
      TRV_INFO(portId_, "CTRVParser::EnqueueData", "input Queue Data : deviceId=%d, len=%d", deviceId, length);
      return;
    }
    TRV_INFO(portId_, "CTRVParser::EnqueueData", "Fire DataEvent(deviceId : %d, len : %d)", deviceId, length);
    if (d.dataListenerCtx != nullptr) d.dataListenerCtx(d.dataContext, bytes, length);
    return;
  }
  TRV_INFO(portId_, "CTRVParser::EnqueueData", "Fire DataEvent(deviceId : %d, len : %d)", deviceId, length);
  // Outside gateway mode the context listener comes first. The plain listener is called only when
  // no context listener is set, so at most one fires.
  if (d.dataListenerCtx != nullptr) {
    d.dataListenerCtx(d.dataContext, bytes, length);
    return;
  }
  if (d.dataListener != nullptr) d.dataListener(bytes, length);
}

void CTRVParser::EnqueueStatus(int deviceId, const std::uint8_t* block) {
  if (block == nullptr || !InRange(deviceId)) return;
  Device& d = devices_[deviceId];
  // Unlike data, a plain status listener comes before the context one, and exactly one of them is
  // called. The log reads four bytes of block, so block must hold at least that many.
  if (d.statusListener != nullptr || d.statusListenerCtx != nullptr) {
    TRV_INFO(portId_, "CTRVParser::EnqueueStatus", "Fire StatusEvent : deviceId=%d (%02x %02x %02x %02x)", deviceId,
             block[0], block[1], block[2], block[3]);
    if (d.statusListener != nullptr) {
      d.statusListener(block);
    } else {
      d.statusListenerCtx(d.statusContext, block);
    }
    return;
  }
  TRV_INFO(portId_, "CTRVParser::EnqueueStatus", "Enqueue Status : deviceId=%d (%02x %02x %02x %02x)", deviceId,
           block[0], block[1], block[2], block[3]);
  d.status.Append(block, kStatusBlockSize);
}

void CTRVParser::FirePowerStatusReceiver(bool online) {
  // Every device is visited whatever its useDevice flag. When both listener kinds are set, both
  // fire.
  for (Device& d : devices_) {
    if (d.powerListener != nullptr) {
      TRV_INFO(portId_, "CTRVParser::FirePowerStatusReceiver", "Fire PowerStatusEvent=%d", online ? 1 : 0);
      d.powerListener(online);
    }
    if (d.powerListenerCtx != nullptr) {
      TRV_INFO(portId_, "CTRVParser::FirePowerStatusReceiver", "Fire PowerStatusEvent=%d with Ctx", online ? 1 : 0);
      d.powerListenerCtx(d.powerContext, online);
    }
  }
}

bool CTRVParser::SetUseDevice(int deviceId, bool on) {
  if (!InRange(deviceId)) {
    TRV_ERROR(portId_, "CTRVParser::SetUseDevice", "over deviceId");
    return false;
  }
  devices_[deviceId].useDevice = on;
  return true;
}

// An out-of-range id counts as unused, so a caller may test any id.
bool CTRVParser::GetUseDevice(int deviceId) const {
  return InRange(deviceId) && devices_[deviceId].useDevice;
}

void CTRVParser::SetStatusSeparation(int deviceId, bool on) {
  if (InRange(deviceId)) devices_[deviceId].statusSeparation = on;
}

// Returns null for an out-of-range id. Otherwise the pointer is to the parser's own device entry.
CTRVQueue* CTRVParser::DataQueue(int deviceId) {
  return InRange(deviceId) ? &devices_[deviceId].data : nullptr;
}

CTRVQueue* CTRVParser::StatusQueue(int deviceId) {
  return InRange(deviceId) ? &devices_[deviceId].status : nullptr;
}

// Plain and context listeners are stored apart. Setting one leaves the other in place, and passing
// null clears it.
void CTRVParser::SetDataListener(int deviceId, DataListener listener) {
  if (InRange(deviceId)) devices_[deviceId].dataListener = listener;
}

void CTRVParser::SetDataListener(int deviceId, DataListenerCtx listener, void* context) {
  if (!InRange(deviceId)) return;
  devices_[deviceId].dataListenerCtx = listener;
  devices_[deviceId].dataContext = context;
}

void CTRVParser::SetStatusListener(int deviceId, StatusListener listener) {
  if (InRange(deviceId)) devices_[deviceId].statusListener = listener;
}

void CTRVParser::SetStatusListener(int deviceId, StatusListenerCtx listener, void* context) {
  if (!InRange(deviceId)) return;
  devices_[deviceId].statusListenerCtx = listener;
  devices_[deviceId].statusContext = context;
}

void CTRVParser::SetPowerStatusListener(int deviceId, PowerListener listener) {
  if (InRange(deviceId)) devices_[deviceId].powerListener = listener;
}

void CTRVParser::SetPowerStatusListener(int deviceId, PowerListenerCtx listener, void* context) {
  if (!InRange(deviceId)) return;
  devices_[deviceId].powerListenerCtx = listener;
  devices_[deviceId].powerContext = context;
}

// Position pos of a status block accepts only the bytes in that position's table. Positions past 3
// never match.
bool CTRVParser::IsStatusByte(int pos, std::uint8_t byte) {
  static constexpr std::uint8_t k0[] = {0x10, 0x14, 0x18, 0x1C, 0x30, 0x34, 0x38, 0x3C, 0x54, 0x58, 0x5C};
  static constexpr std::uint8_t k1[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x60};
  static constexpr std::uint8_t k2[] = {0x00, 0x03, 0x0C, 0x0F, 0x80};
  static constexpr std::uint8_t k3[] = {0x00, 0x0F, 0x4F};
  auto in = [byte](const auto& table) {
    for (std::uint8_t v : table) {
      if (v == byte) return true;
    }
    return false;
  };
  switch (pos) {
    case 0:
      return in(k0);
    case 1:
      return in(k1);
    case 2:
      return in(k2);
    case 3:
      return in(k3);
    default:
      return false;
  }
}

// Walks the block byte by byte against the status pattern. Matched bytes are
// held back; a full match becomes a status block, a broken match gives its
// bytes back to the data. A match still open at the end of the block is
// carried to the device's next block.
void CTRVParser::SeparateStatus(int deviceId, const std::uint8_t* bytes, int length) {
  if (!InRange(deviceId) || bytes == nullptr || length <= 0) return;
  Device& d = devices_[deviceId];
  // This call's data bytes gather here and go to EnqueueData once at the end. Any status block
  // found in the call is therefore delivered before the call's data.
  CTRVQueue data;
  for (int i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    // Example: for 0x10, 0x00, 0x41, the first two bytes match positions 0 and 1 and 0x41 fails
    // position 2. So 10 00 go back to the data, and 0x41, which is no valid first byte, follows
    // them.
    if (IsStatusByte(d.partialLength, b)) {
      d.partial[d.partialLength++] = b;
      if (d.partialLength == kStatusBlockSize) {
        EnqueueStatus(deviceId, d.partial);
        d.partialLength = 0;
      }
      continue;
    }
    if (d.partialLength > 0) {
      // The held bytes were data after all; this byte may start a new block.
      data.Append(d.partial, d.partialLength);
      d.partialLength = 0;
      // Only the breaking byte is tried as a new start. The held bytes after the first are not
      // scanned again.
      if (IsStatusByte(0, b)) {
        d.partial[d.partialLength++] = b;
        continue;
      }
    }
    data.Push(b);
  }
  // Nothing is sent when every byte went into a status block or is still held for the next call.
  if (data.GetLength() > 0) EnqueueData(deviceId, data.GetData(), data.GetLength());
}
