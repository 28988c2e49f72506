/*
 * Builds the factory printer state and converts the whole state to and from a JSON document with
 * rapidjson. ToJson writes every member group, with NV image keys and rasters as lower-case hex.
 * FromJson parses into a copy of the current state, checks each member that is present for type
 * and range, and assigns the copy only when every check passes. Members absent from the document
 * keep their current values. The helpers share one rule: an absent member succeeds and leaves the
 * output alone, while a present member of the wrong type or range fails.
 */
#include "PrinterState.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdlib>

namespace printersim {

namespace {

// Two lower-case digits per byte, high nibble first: {0x1B, 0xA0} becomes "1ba0"; an empty vector
// gives an empty string.
std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Accepts both cases, so FromHex reads ToHex output as well as upper-case text; -1 marks any other
// character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An odd length fails before out is touched, but a bad digit fails after out was partly filled, so
// a caller must discard out on false. "4A30" gives {0x4A, 0x30}; empty text succeeds with an empty
// out.
bool FromHex(const std::string& text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexValue(text[i]);
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

using Value = rapidjson::Value;

// The length is passed along so a string with embedded NUL bytes is kept whole.
bool GetString(const Value& obj, const char* name, std::string& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return true;  // absent: keep the default
  if (!it->value.IsString()) return false;
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

// The range is inclusive and out is written only after both checks pass: with lo 0 and hi 9, a
// value of 10 fails and out keeps its old value.
bool GetInt(const Value& obj, const char* name, int& out, int lo, int hi) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return true;
  if (!it->value.IsInt()) return false;
  int v = it->value.GetInt();
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

bool GetU64(const Value& obj, const char* name, std::uint64_t& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return true;
  if (!it->value.IsUint64()) return false;
  out = it->value.GetUint64();
  // out is assigned before the cap is checked, so on false it already holds the rejected value;
  // FromJson discards its copy in that case. Values above 9999999999 fail.
  return out <= 9999999999ULL;
}

// Exactly eight characters, each '0' or '1', the form Factory stores and Switch returns.
bool IsSwitchText(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (c != '0' && c != '1') return false;
  return true;
}

}  // namespace

// Only switches 1, 2, 3, 5, 6, 7, 8, 80 and 116 get entries; any other number reads as "00000000"
// through Switch. serial[0] stays empty, and the tracks get START1/END1 through START3/END3. Every
// other member keeps its struct default.
PrinterState PrinterState::Factory(const std::string& switch7, const std::string& btName) {
  PrinterState s;
  s.switches[1] = "00001100";
  s.switches[2] = "00000000";
  s.switches[3] = "00000001";
  s.switches[5] = "00001111";
  s.switches[6] = "00001010";
  s.switches[7] = switch7;
  s.switches[8] = "00000000";
  s.switches[80] = "00000000";
  s.switches[116] = "00000000";
  s.serial = {"", "115200", "0", "0", "8"};
  for (int t = 0; t < 3; ++t) {
    s.tracks[t].startCode = "START" + std::to_string(t + 1);
    s.tracks[t].endCode = "END" + std::to_string(t + 1);
  }
  s.btName = btName;
  return s;
}

// A missing switch is reported as all zeros without being inserted, which keeps this const.
std::string PrinterState::Switch(int n) const {
  auto it = switches.find(n);
  return it == switches.end() ? std::string("00000000") : it->second;
}

std::string PrinterState::ToJson() const {
  rapidjson::Document doc(rapidjson::kObjectType);
  auto& a = doc.GetAllocator();
  // The allocator-taking rapidjson constructor copies the characters, so the values do not depend
  // on the lifetime of the source strings.
  auto str = [&a](const std::string& s) { return Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a); };

  Value sw(rapidjson::kObjectType);
  // std::map iterates in numeric order, so keys appear as "1", "2", … "116", written as decimal
  // strings.
  for (const auto& [n, chars] : switches) sw.AddMember(str(std::to_string(n)), str(chars), a);
  doc.AddMember("switches", sw, a);

  Value serialObj(rapidjson::kObjectType);
  // serial[0] is not written, and FromJson reads only "1" to "4".
  for (int i = 1; i <= 4; ++i) serialObj.AddMember(str(std::to_string(i)), str(serial[i]), a);
  doc.AddMember("serial", serialObj, a);
  doc.AddMember("tearOff", tearOff, a);

  Value tracksArr(rapidjson::kArrayType);
  for (const TrackState& t : tracks) {
    Value o(rapidjson::kObjectType);
    o.AddMember("start", str(t.startCode), a);
    o.AddMember("end", str(t.endCode), a);
    o.AddMember("settingText", str(t.settingText), a);
    o.AddMember("settingFlag", t.settingFlag, a);
    o.AddMember("enabled", t.enabled, a);
    tracksArr.PushBack(o, a);
  }
  doc.AddMember("tracks", tracksArr, a);

  Value bt(rapidjson::kObjectType);
  bt.AddMember("name", str(btName), a);
  bt.AddMember("pin", str(btPin), a);
  bt.AddMember("security", btSecurity, a);
  bt.AddMember("connection", btConnection, a);
  bt.AddMember("mode", str(btMode), a);
  doc.AddMember("bluetooth", bt, a);
  // Written as a number, so the default '9' appears as 57.
  doc.AddMember("readerMode", static_cast<int>(readerMode), a);

  Value st(rapidjson::kObjectType);
  st.AddMember("motor", stats.motor, a);
  st.AddMember("head", stats.head, a);
  st.AddMember("cover", stats.cover, a);
  st.AddMember("powerButton", stats.powerButton, a);
  st.AddMember("feedButton", stats.feedButton, a);
  st.AddMember("cardReads", stats.cardReads, a);
  doc.AddMember("statistics", st, a);

  Value imgs(rapidjson::kArrayType);
  for (const NvImage& img : images) {
    Value o(rapidjson::kObjectType);
    // Both key bytes become one four-digit hex string; FromJson requires exactly two bytes back.
    o.AddMember("key", str(ToHex({img.kc1, img.kc2})), a);
    o.AddMember("width", img.width, a);
    o.AddMember("height", img.height, a);
    o.AddMember("raster", str(ToHex(img.raster)), a);
    imgs.PushBack(o, a);
  }
  doc.AddMember("nvImages", imgs, a);

  rapidjson::StringBuffer buf;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buf);
  doc.Accept(writer);
  return std::string(buf.GetString(), buf.GetSize()) + "\n";
}

bool PrinterState::FromJson(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  // A top level that is an array or a scalar is rejected as well as bad syntax.
  if (doc.HasParseError() || !doc.IsObject()) return false;

  // Build into a copy so that a bad document changes nothing.
  PrinterState s = *this;
  if (auto it = doc.FindMember("switches"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) return false;
    for (auto m = it->value.MemberBegin(); m != it->value.MemberEnd(); ++m) {
      int n = std::atoi(m->name.GetString());
      // The round trip through to_string rejects names such as "07", "+7", "7a" or "" (atoi gives
      // 0, but "0" differs from ""), so each number has one spelling.
      if (n < 0 || n > 255 || std::to_string(n) != m->name.GetString()) return false;
      if (!m->value.IsString() || !IsSwitchText(m->value.GetString())) return false;
      // Entries merge into the existing map: switches the document does not name keep their values
      // and none is removed.
      s.switches[n] = m->value.GetString();
    }
  }
  if (auto it = doc.FindMember("serial"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) return false;
    for (int i = 1; i <= 4; ++i)
      if (!GetString(it->value, std::to_string(i).c_str(), s.serial[i])) return false;
  }
  if (!GetInt(doc, "tearOff", s.tearOff, 0, 65535)) return false;
  if (auto it = doc.FindMember("tracks"); it != doc.MemberEnd()) {
    // Exactly three entries are required, one per element of tracks.
    if (!it->value.IsArray() || it->value.Size() != 3) return false;
    for (rapidjson::SizeType t = 0; t < 3; ++t) {
      const Value& o = it->value[t];
      if (!o.IsObject()) return false;
      TrackState& ts = s.tracks[t];
      if (!GetString(o, "start", ts.startCode) || !GetString(o, "end", ts.endCode) ||
          !GetString(o, "settingText", ts.settingText) || !GetInt(o, "settingFlag", ts.settingFlag, 0, 255) ||
          !GetInt(o, "enabled", ts.enabled, 0, 255))
        return false;
    }
  }
  if (auto it = doc.FindMember("bluetooth"); it != doc.MemberEnd()) {
    const Value& o = it->value;
    if (!o.IsObject()) return false;
    if (!GetString(o, "name", s.btName) || !GetString(o, "pin", s.btPin) ||
        !GetInt(o, "security", s.btSecurity, 0, 9) || !GetInt(o, "connection", s.btConnection, 0, 9) ||
        !GetString(o, "mode", s.btMode))
      return false;
  }
  // Read through an int because GetInt writes ints; the range 0..255 makes the narrowing cast
  // exact.
  int reader = s.readerMode;
  if (!GetInt(doc, "readerMode", reader, 0, 255)) return false;
  s.readerMode = static_cast<std::uint8_t>(reader);
  if (auto it = doc.FindMember("statistics"); it != doc.MemberEnd()) {
    const Value& o = it->value;
    if (!o.IsObject()) return false;
    if (!GetU64(o, "motor", s.stats.motor) || !GetU64(o, "head", s.stats.head) || !GetU64(o, "cover", s.stats.cover) ||
        !GetU64(o, "powerButton", s.stats.powerButton) || !GetU64(o, "feedButton", s.stats.feedButton) ||
        !GetU64(o, "cardReads", s.stats.cardReads))
      return false;
  }
  if (auto it = doc.FindMember("nvImages"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) return false;
    // Unlike switches, a present nvImages array replaces the whole list, so an empty array removes
    // every image.
    s.images.clear();
    for (const Value& o : it->value.GetArray()) {
      if (!o.IsObject()) return false;
      NvImage img;
      std::string key, raster;
      std::vector<std::uint8_t> keyBytes;
      if (!GetString(o, "key", key) || !FromHex(key, keyBytes) || keyBytes.size() != 2) return false;
      if (!GetInt(o, "width", img.width, 0, 65535) || !GetInt(o, "height", img.height, 0, 65535)) return false;
      if (!GetString(o, "raster", raster) || !FromHex(raster, img.raster)) return false;
      // The raster must be ceil(width / 8) bytes per row: width 12 and height 3 need 2 * 3 = 6
      // bytes, and width 0 needs an empty raster.
      if (img.raster.size() != static_cast<size_t>((img.width + 7) / 8) * img.height) return false;
      img.kc1 = keyBytes[0];
      img.kc2 = keyBytes[1];
      s.images.push_back(std::move(img));
    }
  }
  *this = std::move(s);
  // Reached only after every check, so a load either replaces the state entirely or changes
  // nothing.
  return true;
}

}  // namespace printersim
