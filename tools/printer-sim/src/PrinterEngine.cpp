/*
 * Turns each framed command into an Outcome that holds a log line, the reply bytes and flags that
 * the caller uses for faults and PBM export, and changes the printer state on the way (switches,
 * serial conditions, tracks, NV images, Bluetooth settings). Execute dispatches by CommandKind to
 * one handler per command family. The key code list is paged: KeyCodeBlock stores the start of the
 * next block in listNext_, NextKeyCodeBlock continues from there, and every Execute resets it.
 * Most replies are built by Framed as head bytes, text and a closing NUL.
 */
#include "PrinterEngine.h"

#include <algorithm>
#include <cstdio>

namespace printersim {

namespace {

// Two upper-case hex digits of the low byte: 0x1D gives "1D", 0x1FF gives "FF".
std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

// Log form of a two-byte key code, escaped the same way as other log text.
std::string KeyText(std::uint8_t kc1, std::uint8_t kc2) {
  const std::uint8_t key[2] = {kc1, kc2};
  return Printable(key, 2);
}

// For example, head {5F} and text "Elm" give 5F 45 6C 6D 00.
std::vector<std::uint8_t> Framed(std::initializer_list<std::uint8_t> head, const std::string& text) {
  std::vector<std::uint8_t> r(head);
  r.insert(r.end(), text.begin(), text.end());
  r.push_back(0x00);
  return r;
}

// Replies to GS I: "_", the text, NUL.
std::vector<std::uint8_t> TextReply(const std::string& text) {
  return Framed({0x5F}, text);
}

// Counters are reported as exactly ten decimal digits.
std::vector<std::uint8_t> CounterReply(std::uint64_t value) {
  // The modulo keeps the value within ten digits, zero-padded: 42 gives "0000000042", 12345678901
  // gives "2345678901".
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(value % 10000000000ULL));
  return Framed({0x5F}, digits);
}

// Little-endian 16-bit count: 0A 00 gives 10, 00 01 gives 256.
size_t Count16(const std::uint8_t* p) {
  return p[0] | (static_cast<size_t>(p[1]) << 8);
}

}  // namespace

// Printable ASCII passes through except backslash, which is escaped like control bytes so that
// every "\x" in the output starts an escape: 'A' 0D 5C gives "A\x0D\x5C".
std::string Printable(const std::uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '\\') {
      out.push_back(static_cast<char>(p[i]));
    } else {
      out += "\\x" + Hex2(p[i]);
    }
  }
  return out;
}

std::string Printable(const std::string& s) {
  return Printable(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Space-separated hex: 30 41 gives "30 41"; no bytes give "".
std::string HexBytes(const std::uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out.push_back(' ');
    out += Hex2(p[i]);
  }
  return out;
}

// Reply 37 72, then 41 when more images follow or 40 for the last block, then up to 40 kc1 kc2
// pairs, then NUL. With 95 images: first 0 sends codes 0-39 with 41 and sets listNext_ to 40, the
// next call sends 40-79, then 80-94 with 40 and listNext_ back to 0. Without images the reply is
// 37 72 40 00.
Outcome PrinterEngine::KeyCodeBlock(size_t first, const std::string& logLine) {
  Outcome o;
  o.logLine = logLine;
  const size_t end = std::min(state.images.size(), first + 40);
  const bool more = end < state.images.size();
  o.reply = {0x37, 0x72, static_cast<std::uint8_t>(more ? 0x41 : 0x40)};
  for (size_t i = first; i < end; ++i) {
    o.reply.push_back(state.images[i].kc1);
    o.reply.push_back(state.images[i].kc2);
  }
  o.reply.push_back(0x00);
  listNext_ = more ? end : 0;
  return o;
}

// Once the last block was sent listNext_ is 0, so a call at that point starts again from the first
// image.
Outcome PrinterEngine::NextKeyCodeBlock() {
  return KeyCodeBlock(listNext_, "GS ( L list next");
}

Outcome PrinterEngine::Execute(CommandKind kind, const std::uint8_t* p, size_t n) {
  // Any executed command ends a paged key code list in progress.
  listNext_ = 0;
  switch (kind) {
    case CommandKind::Identify:
      return Identify(p);
    case CommandKind::UserSetup:
      return UserSetup(p, n);
    case CommandKind::NvGraphics:
      return NvGraphics(p, n);
    case CommandKind::NvDefine:
      return NvDefine(p, n);
    case CommandKind::TrackCodes:
      return TrackCodes(p, n);
    case CommandKind::TrackSetting:
      return TrackSetting(p, n);
    case CommandKind::Statistic:
      return Statistic(p, n);
    case CommandKind::BluetoothRead:
      return BluetoothRead(p);
    case CommandKind::BluetoothWrite:
      return BluetoothWrite(p, n);
    case CommandKind::TrackSettingRead:
      // Logged only; the empty reply means nothing is sent.
      return {"US US 06 05 read track1 setting", {}, false, false, false};
    case CommandKind::TrackSettingWrite: {
      // p + 4 skips US US 05 05; the matcher frames exactly 19 bytes, so 15 characters follow and
      // become track 1's setting text.
      state.tracks[0].settingText.assign(reinterpret_cast<const char*>(p + 4), 15);
      return {"US US 05 05 write track1 setting text=" + Printable(p + 4, 15), {}, false, false, false};
    }
    case CommandKind::ReaderMode:
      // Reports the stored reader mode as 37 80 mode 00.
      return {"ESC M I", {0x37, 0x80, state.readerMode, 0x00}, false, false, false, true};
  }
  return {};
}

Outcome PrinterEngine::Identify(const std::uint8_t* p) {
  Outcome o;
  std::uint8_t what = p[2];
  // Letters are logged as they are and other values in hex: 'C' gives "GS I C", 0x04 gives "GS I
  // 04".
  o.logLine = (what >= 'A' && what <= 'Z') ? std::string("GS I ") + static_cast<char>(what) : "GS I " + Hex2(what);
  switch (what) {
    case 'C':
      o.reply = TextReply(model);
      break;
    case 'A':
      o.reply = TextReply(firmware);
      break;
    case 'B':
      o.reply = TextReply(maker);
      break;
    case 'E':
      o.reply = TextReply(model + " BT MSR");
      break;
    // No reply is built here; Answer decides from the gateway fault whether this query gets an
    // answer at all.
    case 0x04:
      o.connectModeQuery = true;
      break;
    default:
      break;  // other identification numbers are not answered
  }
  return o;
}

Outcome PrinterEngine::UserSetup(const std::uint8_t* p, size_t n) {
  Outcome o;
  // The count is only logged; the matcher has already fixed the length of the command.
  size_t count = Count16(p + 3);
  std::string head = "GS ( E fn=" + (n > 5 ? Hex2(p[5]) : std::string("--")) + " len=" + std::to_string(count);
  // The 5-byte form GS ( E 00 00 has no function byte and is only logged.
  if (n < 6) {
    o.logLine = head;
    return o;
  }
  const std::uint8_t* args = p + 6;
  size_t argc = n - 6;
  auto other = [&]() { o.logLine = head + " args=" + HexBytes(args, argc); };
  switch (p[5]) {
    case 0x01:  // enter user setting mode
      state.settingMode = true;
      o.logLine = head + " enter";
      // The mode is entered whatever the arguments are; anything other than "IN" is added to the
      // log in hex.
      if (argc != 2 || args[0] != 'I' || args[1] != 'N') o.logLine += " args=" + HexBytes(args, argc);
      o.reply = {0x37, 0x20, 0x00};
      break;
    case 0x02:  // leave user setting mode
      state.settingMode = false;
      o.logLine = head + " leave";
      if (argc != 3 || args[0] != 'O' || args[1] != 'U' || args[2] != 'T') o.logLine += " args=" + HexBytes(args, argc);
      break;
    case 0x03: {  // write memory switch: "0"/"1" set, anything else keeps
      if (argc < 9) {
        other();
        return o;
      }
      // args[0] is the switch number. Each of the eight characters that is '0' or '1' replaces its
      // position and any other character keeps it: current "01110000" with "1xxxxxx0" gives
      // "11110000". When sw equals stuckSwitch the write is logged but nothing is stored.
      int sw = args[0];
      std::string cur = state.Switch(sw);
      for (int i = 0; i < 8; ++i)
        if (args[1 + i] == '0' || args[1 + i] == '1') cur[i] = static_cast<char>(args[1 + i]);
      if (sw != stuckSwitch) state.switches[sw] = cur;
      o.logLine = head + " write sw=" + std::to_string(sw) + " chars=" + Printable(args + 1, 8);
      break;
    }
    case 0x04: {  // read memory switch
      if (argc < 1) {
        other();
        return o;
      }
      int sw = args[0];
      o.logLine = head + " read sw=" + std::to_string(sw);
      std::string cur = state.Switch(sw);
      // Reply 37 21, the eight switch characters, NUL.
      o.reply = Framed({0x37, 0x21}, cur);
      break;
    }
    case 0x0B: {  // write serial condition
      // Only serial conditions 1 to 4 are accepted; the number indexes serial directly.
      if (argc < 1 || args[0] < 1 || args[0] > 4) {
        other();
        return o;
      }
      int a = args[0];
      // The value is everything after the number and may be empty.
      state.serial[a].assign(reinterpret_cast<const char*>(args + 1), argc - 1);
      o.logLine = head + " write serial=" + std::to_string(a) + " value=" + Printable(args + 1, argc - 1);
      break;
    }
    case 0x0C: {  // read serial condition
      if (argc < 1 || args[0] < 1 || args[0] > 4) {
        other();
        return o;
      }
      int a = args[0];
      o.logLine = head + " read serial=" + std::to_string(a);
      // Reply 37 33, the condition number as a digit, separator 1F, the value, NUL: condition 2
      // with "9600" gives 37 33 32 1F 39 36 30 30 00.
      o.reply = Framed({0x37, 0x33, static_cast<std::uint8_t>('0' + a), 0x1F}, state.serial[a]);
      break;
    }
    case 0x20:  // write tear-off position
      if (argc < 3) {
        other();
        return o;
      }
      // args[0] is not used; the position is little-endian in args[1] and args[2], so 2C 01 gives
      // 300.
      state.tearOff = args[1] | (args[2] << 8);
      o.logLine = head + " write tearoff=" + std::to_string(state.tearOff) + " args=" + HexBytes(args, argc);
      break;
    case 0x21:  // read tear-off position
      o.logLine = head + " read tearoff";
      // Reply 37 35 30 1F, the position's low and high byte, NUL.
      o.reply = {0x37,
                 0x35,
                 0x30,
                 0x1F,
                 static_cast<std::uint8_t>(state.tearOff & 0xFF),
                 static_cast<std::uint8_t>((state.tearOff >> 8) & 0xFF),
                 0x00};
      break;
    default:
      other();
      break;
  }
  return o;
}

// An image with the same key is replaced where it stands, so its place in the key code blocks does
// not change; a new key is appended.
void PrinterEngine::StoreImage(NvImage image) {
  auto it = std::find_if(state.images.begin(), state.images.end(),
                         [&](const NvImage& i) { return i.kc1 == image.kc1 && i.kc2 == image.kc2; });
  if (it != state.images.end()) {
    *it = std::move(image);
  } else {
    state.images.push_back(std::move(image));
  }
}

Outcome PrinterEngine::NvGraphics(const std::uint8_t* p, size_t n) {
  Outcome o;
  size_t count = Count16(p + 3);
  const std::uint8_t* args = p + 5;
  size_t argc = n - 5;
  auto other = [&]() {
    o.logLine = "GS ( L fn=" + (argc >= 2 ? Hex2(args[1]) : std::string("--")) + " len=" + std::to_string(count) +
                " args=" + HexBytes(args, std::min<size_t>(argc, 32)) + (argc > 32 ? " ..." : "");
  };
  // Only forms beginning with 30 are handled; any other GS ( L is logged with at most 32 argument
  // bytes.
  if (argc < 2 || args[0] != 0x30) {
    other();
    return o;
  }
  switch (args[1]) {
    case 0x40:  // key code list: 37 72, status, up to 40 codes, NUL
      return KeyCodeBlock(0, "GS ( L list");
    case 0x41:  // delete all
      o.logLine = "GS ( L delete all";
      // Every image is deleted whatever the arguments are; anything other than "CLR" is added to
      // the log.
      if (argc != 5 || args[2] != 'C' || args[3] != 'L' || args[4] != 'R') o.logLine += " args=" + HexBytes(args, argc);
      state.images.clear();
      o.nvChanged = true;
      break;
    case 0x42: {  // delete one
      if (argc < 4) {
        other();
        return o;
      }
      o.logLine = "GS ( L delete key=" + KeyText(args[2], args[3]);
      auto& imgs = state.images;
      // Removes every image with this key; nvChanged is set even when no image matched.
      imgs.erase(std::remove_if(imgs.begin(), imgs.end(),
                                [&](const NvImage& i) { return i.kc1 == args[2] && i.kc2 == args[3]; }),
                 imgs.end());
      o.nvChanged = true;
      break;
    }
    case 0x45:  // print one
      if (argc < 6) {
        other();
        return o;
      }
      // Printing is only logged and changes no state.
      o.logLine = "GS ( L print key=" + KeyText(args[2], args[3]) + " x=" + std::to_string(args[4]) +
                  " y=" + std::to_string(args[5]);
      break;
    case 0x43: {  // define raster: 30 43 a kc1 kc2 b xL xH yL yH c raster
      if (argc < 12) {
        other();
        return o;
      }
      NvImage img;
      img.kc1 = args[3];
      img.kc2 = args[4];
      img.width = args[6] | (args[7] << 8);
      img.height = args[8] | (args[9] << 8);
      // Rows are (width + 7) / 8 bytes long: width 100 and height 50 give 13 * 50 = 650. A short
      // raster is padded with zeros, extra bytes are dropped, and a mismatch is logged as
      // expected=.
      size_t rasterBytes = static_cast<size_t>((img.width + 7) / 8) * img.height;
      // The raster starts after the eleven bytes 30 43 a kc1 kc2 b xL xH yL yH c.
      size_t have = argc - 11;
      img.raster.assign(args + 11, args + 11 + std::min(have, rasterBytes));
      img.raster.resize(rasterBytes, 0);
      o.logLine = "GS ( L C key=" + KeyText(img.kc1, img.kc2) + " w=" + std::to_string(img.width) +
                  " h=" + std::to_string(img.height) + " bytes=" + std::to_string(have);
      if (have != rasterBytes) o.logLine += " expected=" + std::to_string(rasterBytes);
      StoreImage(std::move(img));
      o.nvChanged = true;
      break;
    }
    default:
      other();
      break;
  }
  return o;
}

Outcome PrinterEngine::NvDefine(const std::uint8_t* p, size_t n) {
  Outcome o;
  size_t count =
      p[3] | (static_cast<size_t>(p[4]) << 8) | (static_cast<size_t>(p[5]) << 16) | (static_cast<size_t>(p[6]) << 24);
  // Only the raster define (fn 43) is stored. The matcher frames it as 17 + planes * (1 + raster)
  // bytes, so p[17] is the first plane's colour byte and p + 18 its raster.
  if (p[8] != 0x43 || n < 18) {
    o.logLine = "GS 8 L fn=" + Hex2(p[8]) + " len=" + std::to_string(count);
    return o;
  }
  NvImage img;
  img.kc1 = p[10];
  img.kc2 = p[11];
  int planes = p[12];
  img.width = p[13] | (p[14] << 8);
  img.height = p[15] | (p[16] << 8);
  size_t rasterBytes = static_cast<size_t>((img.width + 7) / 8) * img.height;
  // Only the first plane is kept; further planes are only noted in the log.
  img.raster.assign(p + 18, p + 18 + rasterBytes);  // the first plane
  o.logLine = "GS 8 L C key=" + KeyText(img.kc1, img.kc2) + " w=" + std::to_string(img.width) +
              " h=" + std::to_string(img.height) + " bytes=" + std::to_string(rasterBytes);
  if (planes != 1) o.logLine += " planes=" + std::to_string(planes);
  // The announced count is compared for the log only: one plane of 650 bytes announced as 660 adds
  // " p=660".
  if (count != rasterBytes * planes) o.logLine += " p=" + std::to_string(count);
  StoreImage(std::move(img));
  o.nvChanged = true;
  return o;
}

Outcome PrinterEngine::TrackCodes(const std::uint8_t* p, size_t n) {
  Outcome o;
  size_t count = Count16(p + 3);
  std::string head = "BS M S fn=" + (n > 5 ? Hex2(p[5]) : std::string("--")) + " len=" + std::to_string(count);
  const std::uint8_t* args = p + 6;
  size_t argc = n > 6 ? n - 6 : 0;
  // The track is the character '1' to '3' after the function byte; anything else is logged as raw
  // bytes and changes nothing.
  int track = (argc >= 1 && args[0] >= '1' && args[0] <= '3') ? args[0] - '0' : 0;
  if (n < 7 || track == 0) {
    o.logLine = head + " args=" + HexBytes(p + 5, n - 5);
    return o;
  }
  TrackState& t = state.tracks[track - 1];
  std::string code(reinterpret_cast<const char*>(args + 1), argc - 1);
  switch (p[5]) {
    case 0x34:
      o.logLine = head + " read track=" + std::to_string(track);
      // Reply 37 81, the track character, the start code, separator 1F, the end code, NUL.
      o.reply = {0x37, 0x81, args[0]};
      o.reply.insert(o.reply.end(), t.startCode.begin(), t.startCode.end());
      o.reply.push_back(0x1F);
      o.reply.insert(o.reply.end(), t.endCode.begin(), t.endCode.end());
      o.reply.push_back(0x00);
      break;
    case 0x32:
      t.startCode = code;
      o.logLine = head + " write start track=" + std::to_string(track) + " code=" + Printable(code);
      break;
    case 0x33:
      t.endCode = code;
      o.logLine = head + " write end track=" + std::to_string(track) + " code=" + Printable(code);
      break;
    default:
      o.logLine = head + " args=" + HexBytes(args, argc);
      break;
  }
  return o;
}

Outcome PrinterEngine::TrackSetting(const std::uint8_t* p, size_t n) {
  Outcome o;
  // p[3] is the track as a binary number; values outside 1 to 3 are logged but change no state.
  int track = p[3];
  std::string head = "BS ^ S track=" + std::to_string(track);
  TrackState* t = (track >= 1 && track <= 3) ? &state.tracks[track - 1] : nullptr;
  switch (p[5]) {
    case 'R':
      o.logLine = head + " read";
      break;
    case 'W':
      // The text is everything after the flag byte; its length p[4] already fixed the command's
      // end in the matcher.
      o.logLine = head + " write flag=" + std::to_string(p[6]) + " text=" + Printable(p + 7, n - 7);
      if (t) {
        t->settingFlag = p[6];
        t->settingText.assign(reinterpret_cast<const char*>(p + 7), n - 7);
      }
      break;
    case 'E':
      o.logLine = head + " enable flag=" + std::to_string(p[6]);
      if (t) t->enabled = p[6];
      break;
    default:
      o.logLine = head + " op=" + Hex2(p[5]) + " args=" + HexBytes(p + 4, n - 4);
      break;
  }
  return o;
}

Outcome PrinterEngine::Statistic(const std::uint8_t* p, size_t n) {
  Outcome o;
  // The flag is set even when no reply is built, so Answer can hold back every statistics query
  // under the statisticsUnanswered fault.
  o.statisticQuery = true;
  std::uint8_t x = p[6];
  // A second selector byte exists only when the first is 'b', since only then does the matcher
  // frame eight bytes.
  std::uint8_t y = n > 7 ? p[7] : 0;
  o.logLine = "BS SO S stat=" + Printable(&x, 1);
  if (n > 7) o.logLine += " " + Printable(&y, 1);
  const Statistics& s = state.stats;
  switch (x) {
    case 'f':
      o.reply = CounterReply(s.motor);
      break;
    case 'h':
      o.reply = CounterReply(s.head);
      break;
    case 'c':
      o.reply = CounterReply(s.cover);
      break;
    case 'm':
      o.reply = CounterReply(s.cardReads);
      break;
    case 'b':
      // 'b' followed by anything other than 'p' or 'f' gets no reply.
      if (y == 'p') o.reply = CounterReply(s.powerButton);
      if (y == 'f') o.reply = CounterReply(s.feedButton);
      break;
    default:
      break;
  }
  return o;
}

Outcome PrinterEngine::BluetoothRead(const std::uint8_t* p) {
  Outcome o;
  std::uint8_t x = p[3];
  o.logLine = "US US i " + Printable(&x, 1);
  switch (x) {
    case 'd':
      // Each reply is 37 42, the selector, the value as text, NUL; security and connection are
      // sent as decimal digits.
      o.reply = Framed({0x37, 0x42, x}, state.btName);
      break;
    case 'k':
      o.reply = Framed({0x37, 0x42, x}, state.btPin);
      break;
    case 's':
      o.reply = Framed({0x37, 0x42, x}, std::to_string(state.btSecurity));
      break;
    case 'c':
      o.reply = Framed({0x37, 0x42, x}, std::to_string(state.btConnection));
      break;
    case 'm':
      o.reply = Framed({0x37, 0x42, x}, state.btMode);
      break;
    default:
      break;
  }
  return o;
}

Outcome PrinterEngine::BluetoothWrite(const std::uint8_t* p, size_t n) {
  Outcome o;
  const std::uint8_t* pinStart = p + 5;
  const std::uint8_t* end = p + n;
  // The PIN runs from p + 5 to the first CR and the name from there to the second CR; the matcher
  // ends the command at the second CR, so both searches stop inside it.
  const std::uint8_t* pinEnd = std::find(pinStart, end, 0x0D);
  const std::uint8_t* nameStart = pinEnd + 1;
  const std::uint8_t* nameEnd = std::find(nameStart, end, 0x0D);
  std::string pin(pinStart, pinEnd);
  std::string name(nameStart, nameEnd);
  bool digits = p[3] >= '0' && p[3] <= '9' && p[4] >= '0' && p[4] <= '9';
  // Security and connection change only when both bytes are digits; the PIN and the name are
  // stored in any case.
  if (digits) {
    state.btSecurity = p[3] - '0';
    state.btConnection = p[4] - '0';
  }
  state.btPin = pin;
  state.btName = name;
  // The PIN is a secret of the printer: the log shows its length only.
  o.logLine = "US US p sec=" + Printable(p + 3, 1) + " conn=" + Printable(p + 4, 1) +
              " pin=" + std::string(pin.size(), '*') + " name=" + Printable(name);
  return o;
}

}  // namespace printersim
