#pragma once
#include <array>
#include <cstdint>

#include "port/TRVParser.h"

// The parser of the maker's gateway device (connect mode 1). The gateway
// frames every block as "TRV", a device-id byte, a two-byte payload length
// (high byte first) and the payload. Blocks that end inside a packet are kept
// until the next block completes it. Same threading rule as CTRVParser.
class CHubioParser : public CTRVParser {
 public:
  static constexpr int kHeaderSize = 6;
  static constexpr int kPnpDevice = 255;
  static constexpr int kControlDevice = 0;

  using PnpListener = void (*)(const std::uint8_t* bytes, int length);
  using PnpListenerCtx = void (*)(void* context, const std::uint8_t* bytes, int length);
  // (command, device or value, state code or value)
  using StateListener = void (*)(int command, int device, int code);
  using StateListenerCtx = void (*)(void* context, int command, int device, int code);

  explicit CHubioParser(int portId);
  ~CHubioParser() override;

  void Append(const std::uint8_t* bytes, int length) override;

  void SetPnpListener(PnpListener listener);
  void SetPnpListener(PnpListenerCtx listener, void* context);
  void SetStateListener(int deviceId, StateListener listener);
  void SetStateListener(int deviceId, StateListenerCtx listener, void* context);

  int PendingLength() const { return pending_.GetLength(); }

  // State code for the gateway's raw device state byte.
  static int StateCode(std::uint8_t raw);

 private:
  // True when the pending bytes hold only whole packets.
  bool IsValidPacket();
  // Splits the pending bytes into packets and delivers them.
  void ParseHubioPacket(const std::uint8_t* bytes, int length);
  void ParseControl(const std::uint8_t* payload, int length);
  void FireState(int deviceId, int command, int device, int code);
  // Bytes a packet at data[pos] occupies, or 0 when there is no marker there.
  static int PacketSpan(const std::uint8_t* data, int length, int pos, int& deviceId, int& payloadLength);

  CTRVQueue pending_;
  PnpListener pnpListener_ = nullptr;
  PnpListenerCtx pnpListenerCtx_ = nullptr;
  void* pnpContext_ = nullptr;
  struct State {
    StateListener listener = nullptr;
    StateListenerCtx listenerCtx = nullptr;
    void* context = nullptr;
  };
  std::array<State, kDeviceCount> states_;
};
