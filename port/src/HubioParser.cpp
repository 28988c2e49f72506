/*
 * Collects received bytes in pending_ until they split into whole marker-led packets, then walks
 * them once and sends each by device id: the PnP device to the PnP listener, the control device to
 * ParseControl, status devices 10 to 19 to SeparateStatus when StatusSeparation allows, and
 * everything else to EnqueueData. ParseControl either fires a per-device state listener through
 * FireState or forwards data. Each listener has a plain and a context-taking form, and the plain
 * one wins when both are set.
 */
#include "port/HubioParser.h"

#include "foundation/TraceLog.h"

namespace {
constexpr std::uint8_t kMarker[3] = {0x54, 0x52, 0x56};  // "TRV"
constexpr int kPendingStart = 64;
constexpr int kFirstStatusDevice = 10;
constexpr int kLastStatusDevice = 19;
}  // namespace

CHubioParser::CHubioParser(int portId) : CTRVParser(portId, true) {
  // Only an initial capacity; pending_ still grows with whatever Append adds.
  pending_.Reserve(kPendingStart);
}

CHubioParser::~CHubioParser() = default;

// Maps a raw state byte to a code: 0, 1 and 2 give 1200 to 1202, 4 and 6 give 1203, and any other
// value (3, 5, 7 and up) gives 1204.
int CHubioParser::StateCode(std::uint8_t raw) {
  switch (raw) {
    case 0:
      return 1200;
    case 1:
      return 1201;
    case 2:
      return 1202;
    case 4:
    case 6:
      return 1203;
    default:
      return 1204;
  }
}

// Length of the packet whose marker starts at pos: header, the counted
// payload and, for control packets (device 0), the command byte that the
// length field leaves out. Both walks below use this, so they always agree.
// Returns 0 when no marker starts at pos, -1 when the packet runs past the
// end of the data.
int CHubioParser::PacketSpan(const std::uint8_t* data, int length, int pos, int& deviceId, int& payloadLength) {
  for (int k = 0; k < 3; ++k) {
    // A buffer ending in a partial marker such as "TR" waits for more bytes instead of being
    // skipped.
    if (pos + k >= length) return -1;  // a marker cut by the end of the data
    if (data[pos + k] != kMarker[k]) return 0;
  }
  if (pos + kHeaderSize > length) return -1;
  deviceId = data[pos + 3];
  // The length is big-endian, so bytes 0x01 0x02 give 258 payload bytes.
  payloadLength = (data[pos + 4] << 8) | data[pos + 5];
  // A control packet whose length field says 2 therefore spans kHeaderSize + 3 bytes.
  if (deviceId == kControlDevice) ++payloadLength;
  const int span = kHeaderSize + payloadLength;
  return pos + span > length ? -1 : span;
}

// Returns false when the last packet is still incomplete, so Append keeps the bytes and tries
// again after the next chunk.
bool CHubioParser::IsValidPacket() {
  const std::uint8_t* data = pending_.GetData();
  const int length = pending_.GetLength();
  int pos = 0;
  while (pos < length) {
    int deviceId = 0;
    int payloadLength = 0;
    const int span = PacketSpan(data, length, pos, deviceId, payloadLength);
    if (span < 0) {
      TRV_ERROR(GetPortId(), "CHubioParser::IsValidPacket", "Invalid length");
      return false;
    }
    if (span == 0) {
      // Not a marker: skip the bytes that matched it (at least one).
      int matched = 0;
      while (matched < 3 && pos + matched < length && data[pos + matched] == kMarker[matched]) ++matched;
      // Skipping only the matched bytes lets a marker that starts inside a near-miss be found. For
      // "TRX", two bytes are skipped and X is looked at next.
      pos += matched > 0 ? matched : 1;
      continue;
    }
    pos += span;
  }
  return true;
}

void CHubioParser::Append(const std::uint8_t* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  pending_.Append(bytes, length);
  if (!IsValidPacket()) return;
  // pending_ is emptied before any listener runs, and the packets are parsed from this local copy.
  CTRVQueue all;
  all.Append(pending_.GetData(), pending_.GetLength());
  pending_.Clear();
  ParseHubioPacket(all.GetData(), all.GetLength());
}

void CHubioParser::ParseHubioPacket(const std::uint8_t* data, int length) {
  int pos = 0;
  while (pos < length) {
    int deviceId = 0;
    int payloadLength = 0;
    const int span = PacketSpan(data, length, pos, deviceId, payloadLength);
    if (span < 0) return;  // cannot happen after IsValidPacket
    if (span == 0) {
      int matched = 0;
      while (matched < 3 && pos + matched < length && data[pos + matched] == kMarker[matched]) ++matched;
      pos += matched > 0 ? matched : 1;
      continue;
    }
    const std::uint8_t* payload = data + pos + kHeaderSize;
    // The plain listener takes precedence, and the context form is called only when no plain one
    // is set.
    if (deviceId == kPnpDevice) {
      TRV_INFO(GetPortId(), "CHubioParser::ParseHubioPacket", "Fire Pnp Event");
      if (pnpListener_ != nullptr) {
        pnpListener_(payload, payloadLength);
      } else if (pnpListenerCtx_ != nullptr) {
        pnpListenerCtx_(pnpContext_, payload, payloadLength);
      }
    } else if (deviceId == kControlDevice) {
      ParseControl(payload, payloadLength);
    } else if (deviceId >= kFirstStatusDevice && deviceId <= kLastStatusDevice && StatusSeparation(deviceId)) {
      SeparateStatus(deviceId, payload, payloadLength);
    } else {
      EnqueueData(deviceId, payload, payloadLength);
    }
    pos += span;
  }
}

void CHubioParser::ParseControl(const std::uint8_t* payload, int length) {
  if (length <= 0) return;
  const std::uint8_t command = payload[0];
  const int second = length > 1 ? payload[1] : 0;
  const int third = length > 2 ? payload[2] : 0;
  switch (command) {
    // 't' needs three bytes. The second byte names the device to notify, and the third becomes its
    // code through StateCode.
    case 0x74:  // 't': a device's state changed
      if (length > 2) FireState(second, 116, 0, StateCode(payload[2]));
      break;
    case 0x75:  // 'u'
      // Missing bytes are passed as 0.
      FireState(kControlDevice, 117, second, third);
      break;
    case 0x73:  // 's': data for a device after a 3-byte sub-header
      // The second byte picks the target device, and the bytes after the 3-byte sub-header become
      // its data.
      if (length > 3) EnqueueData(second, payload + 3, length - 3);
      break;
    default:
      EnqueueData(kControlDevice, payload, length);
      break;
  }
}

void CHubioParser::FireState(int deviceId, int command, int device, int code) {
  // An out-of-range device id is ignored, as in both SetStateListener overloads.
  if (!InRange(deviceId)) return;
  const State& s = states_[deviceId];
  if (s.listener != nullptr) {
    s.listener(command, device, code);
  } else if (s.listenerCtx != nullptr) {
    s.listenerCtx(s.context, command, device, code);
  }
}

void CHubioParser::SetPnpListener(PnpListener listener) {
  pnpListener_ = listener;
}

void CHubioParser::SetPnpListener(PnpListenerCtx listener, void* context) {
  pnpListenerCtx_ = listener;
  pnpContext_ = context;
}

void CHubioParser::SetStateListener(int deviceId, StateListener listener) {
  if (InRange(deviceId)) states_[deviceId].listener = listener;
}

void CHubioParser::SetStateListener(int deviceId, StateListenerCtx listener, void* context) {
  if (!InRange(deviceId)) return;
  states_[deviceId].listenerCtx = listener;
  states_[deviceId].context = context;
}
