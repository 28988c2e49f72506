#pragma once
#include <cstddef>
#include <cstdint>

namespace printersim {

// The command families the printer understands.
enum class CommandKind {
  Identify,           // GS I n
  UserSetup,          // GS ( E
  NvGraphics,         // GS ( L
  NvDefine,           // GS 8 L
  TrackCodes,         // BS M S
  TrackSetting,       // BS ^ S
  Statistic,          // BS SO S
  BluetoothRead,      // US US i x
  BluetoothWrite,     // US US p ...
  TrackSettingRead,   // US US 06 05
  TrackSettingWrite,  // US US 05 05 + 15 characters
  ReaderMode,         // ESC M I
};

enum class MatchStatus {
  Complete,  // a whole command of `length` bytes starts at the front
  Partial,   // the bytes so far begin a command; wait for more
  None,      // the first byte starts no command
};

struct Match {
  MatchStatus status = MatchStatus::None;
  CommandKind kind = CommandKind::Identify;
  size_t length = 0;
};

// Decides whether the bytes at the front of the input form one command. Only
// framing happens here; the meaning of a command is for the executor.
Match MatchCommand(const std::uint8_t* p, size_t n);

// True when a command can start with this byte.
bool IsLeadByte(std::uint8_t b);

// Upper bound of a raster that the printer takes (larger announces are data).
constexpr size_t kMaxRasterBytes = size_t{16} * 1024 * 1024;

}  // namespace printersim
