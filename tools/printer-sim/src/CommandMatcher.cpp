#include "CommandMatcher.h"

#include <initializer_list>

namespace printersim {

namespace {

Match Complete(CommandKind kind, size_t length) {
  return {MatchStatus::Complete, kind, length};
}
Match Partial() {
  return {MatchStatus::Partial, CommandKind::Identify, 0};
}
Match NoCommand() {
  return {MatchStatus::None, CommandKind::Identify, 0};
}

// Compares the bytes present against a fixed prefix: None on the first
// difference, Partial when the input ends inside the prefix.
MatchStatus Prefix(const std::uint8_t* p, size_t n, std::initializer_list<std::uint8_t> prefix) {
  size_t i = 0;
  for (std::uint8_t b : prefix) {
    if (i >= n) return MatchStatus::Partial;
    if (p[i] != b) return MatchStatus::None;
    ++i;
  }
  return MatchStatus::Complete;
}

// Total length of a counted command: `head` bytes, then the count pL pH at
// head-2, then that many bytes.
Match Counted(const std::uint8_t* p, size_t n, CommandKind kind, size_t head) {
  if (n < head) return Partial();
  size_t count = p[head - 2] | (static_cast<size_t>(p[head - 1]) << 8);
  return n >= head + count ? Complete(kind, head + count) : Partial();
}

Match MatchGs(const std::uint8_t* p, size_t n) {
  if (n < 2) return Partial();
  switch (p[1]) {
    case 0x49:  // GS I n
      return n < 3 ? Partial() : Complete(CommandKind::Identify, 3);
    case 0x28: {  // GS ( E / GS ( L
      if (n < 3) return Partial();
      if (p[2] == 0x4C) return Counted(p, n, CommandKind::NvGraphics, 5);
      if (p[2] != 0x45) return NoCommand();
      if (n < 6) return n < 5 ? Partial() : (p[3] == 0 && p[4] == 0 ? Complete(CommandKind::UserSetup, 5) : Partial());
      // The switch write always carries its function byte, switch number and
      // eight characters; senders differ in the count they put before it
      // (0A or 0B), so the count does not decide where the command ends.
      size_t count = p[3] | (static_cast<size_t>(p[4]) << 8);
      if (p[5] == 0x03 && count >= 10) return n >= 15 ? Complete(CommandKind::UserSetup, 15) : Partial();
      return Counted(p, n, CommandKind::UserSetup, 5);
    }
    case 0x38: {  // GS 8 L p1 p2 p3 p4 m fn ...
      if (n < 3) return Partial();
      if (p[2] != 0x4C) return NoCommand();
      if (n < 9) return Partial();
      size_t count = p[3] | (static_cast<size_t>(p[4]) << 8) | (static_cast<size_t>(p[5]) << 16) |
                     (static_cast<size_t>(p[6]) << 24);
      if (p[8] != 0x43) {
        if (count > kMaxRasterBytes) return NoCommand();
        return n >= 7 + count ? Complete(CommandKind::NvDefine, 7 + count) : Partial();
      }
      // Raster define: the length follows from the planes and the size, since
      // senders disagree on whether the count includes the parameter bytes.
      if (n < 17) return Partial();
      size_t planes = p[12];
      size_t width = p[13] | (static_cast<size_t>(p[14]) << 8);
      size_t height = p[15] | (static_cast<size_t>(p[16]) << 8);
      size_t raster = (width + 7) / 8 * height;
      if (planes < 1 || planes > 4 || raster * planes > kMaxRasterBytes) return NoCommand();
      size_t total = 17 + planes * (1 + raster);
      return n >= total ? Complete(CommandKind::NvDefine, total) : Partial();
    }
    default:
      return NoCommand();
  }
}

Match MatchBs(const std::uint8_t* p, size_t n) {
  if (n < 2) return Partial();
  switch (p[1]) {
    case 0x4D:  // BS M S pL pH fn ...
      if (n < 3) return Partial();
      if (p[2] != 0x53) return NoCommand();
      return Counted(p, n, CommandKind::TrackCodes, 5);
    case 0x0E: {  // BS SO S 23 1E 01 x [y]
      MatchStatus s = Prefix(p, n, {0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01});
      if (s == MatchStatus::None) return NoCommand();
      if (s == MatchStatus::Partial || n < 7) return Partial();
      if (p[6] != 'b') return Complete(CommandKind::Statistic, 7);
      return n < 8 ? Partial() : Complete(CommandKind::Statistic, 8);
    }
    case 0x5E: {  // BS ^ S t n op f [text]
      if (n < 3) return Partial();
      if (p[2] != 0x53) return NoCommand();
      if (n < 7) return Partial();
      size_t total = 7 + (p[5] == 'W' ? p[4] : 0);
      return n >= total ? Complete(CommandKind::TrackSetting, total) : Partial();
    }
    default:
      return NoCommand();
  }
}

Match MatchUs(const std::uint8_t* p, size_t n) {
  if (n < 2) return Partial();
  if (p[1] != 0x1F) return NoCommand();
  if (n < 3) return Partial();
  switch (p[2]) {
    case 0x69:
      return n < 4 ? Partial() : Complete(CommandKind::BluetoothRead, 4);
    case 0x06: {
      MatchStatus s = Prefix(p, n, {0x1F, 0x1F, 0x06, 0x05});
      if (s == MatchStatus::None) return NoCommand();
      return s == MatchStatus::Partial ? Partial() : Complete(CommandKind::TrackSettingRead, 4);
    }
    case 0x05: {
      MatchStatus s = Prefix(p, n, {0x1F, 0x1F, 0x05, 0x05});
      if (s == MatchStatus::None) return NoCommand();
      return n >= 19 ? Complete(CommandKind::TrackSettingWrite, 19) : Partial();
    }
    case 0x70: {
      // US US p s c PIN CR name CR; each text is short, so a missing CR
      // within a bounded distance means these bytes are no command.
      constexpr size_t kMaxText = 64;
      size_t i = 5;
      int crs = 0;
      size_t textStart = 5;
      for (; i < n; ++i) {
        if (p[i] == 0x0D) {
          if (++crs == 2) return Complete(CommandKind::BluetoothWrite, i + 1);
          textStart = i + 1;
        } else if (i - textStart >= kMaxText) {
          return NoCommand();
        }
      }
      return Partial();
    }
    default:
      return NoCommand();
  }
}

}  // namespace

bool IsLeadByte(std::uint8_t b) {
  return b == 0x1D || b == 0x08 || b == 0x1F || b == 0x1B;
}

Match MatchCommand(const std::uint8_t* p, size_t n) {
  if (n == 0) return Partial();
  switch (p[0]) {
    case 0x1D:
      return MatchGs(p, n);
    case 0x08:
      return MatchBs(p, n);
    case 0x1F:
      return MatchUs(p, n);
    case 0x1B: {
      MatchStatus s = Prefix(p, n, {0x1B, 0x4D, 0x49});
      if (s == MatchStatus::None) return NoCommand();
      return s == MatchStatus::Partial ? Partial() : Complete(CommandKind::ReaderMode, 3);
    }
    default:
      return NoCommand();
  }
}

}  // namespace printersim
