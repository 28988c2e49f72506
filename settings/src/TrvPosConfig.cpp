/*
 * Appends printer request and setting commands to the m_data byte buffer and parses the short text
 * replies to Bluetooth queries. Each Request or Set method only appends bytes and returns a count;
 * sending them is left to the caller. Replies pass through StripReply, which drops line ends and a
 * three-character prefix, and then StrictInt turns the rest into a number.
 */
#include "settings/TrvPosConfig.h"

#include <string>

// Returns the count appended, which most Request methods pass straight back.
int CTrvPosConfig::AppendBytes(std::initializer_list<std::uint8_t> bytes) {
  m_data.Append(bytes.begin(), static_cast<int>(bytes.size()));
  return static_cast<int>(bytes.size());
}

int CTrvPosConfig::RequestModelName() {
  return AppendBytes({0x1D, 0x49, 0x43});
}
int CTrvPosConfig::RequestFirmwareVersion() {
  return AppendBytes({0x1D, 0x49, 0x41});
}
int CTrvPosConfig::RequestMakerName() {
  return AppendBytes({0x1D, 0x49, 0x42});
}
int CTrvPosConfig::RequestPrinterInfoE() {
  return AppendBytes({0x1D, 0x49, 0x45});
}
XStringA CTrvPosConfig::GetText() {
  return XStringA();
}

int CTrvPosConfig::RequestTrack1Setting() {
  return AppendBytes({0x08, 0x5E, 0x53, 0x01, 0x01, 0x52, 0x01});
}
int CTrvPosConfig::RequestTrack2Setting() {
  return AppendBytes({0x08, 0x5E, 0x53, 0x02, 0x01, 0x52, 0x01});
}
int CTrvPosConfig::RequestTrack3Setting() {
  return AppendBytes({0x08, 0x5E, 0x53, 0x03, 0x01, 0x52, 0x01});
}

// 08 5E 53 t n 57 f and the text; the result counts only the fixed part.
int CTrvPosConfig::TrackSetting(std::uint8_t track, const XStringA& text, bool flag) {
  // n is the text length modulo 256, and the whole text follows the seven fixed bytes.
  const auto n = static_cast<std::uint8_t>(text.GetLength() & 0xFF);
  AppendBytes({0x08, 0x5E, 0x53, track, n, 0x57, static_cast<std::uint8_t>(flag ? 1 : 0)});
  m_data.Append(text);
  return 7;
}

int CTrvPosConfig::SetTrack1Setting(const XStringA& text, bool flag) {
  return TrackSetting(1, text, flag);
}
int CTrvPosConfig::SetTrack2Setting(const XStringA& text, bool flag) {
  return TrackSetting(2, text, flag);
}
int CTrvPosConfig::SetTrack3Setting(const XStringA& text, bool flag) {
  return TrackSetting(3, text, flag);
}

int CTrvPosConfig::TrackEnable(std::uint8_t track, bool flag) {
  return AppendBytes({0x08, 0x5E, 0x53, track, 0x00, 0x45, static_cast<std::uint8_t>(flag ? 1 : 0)});
}

int CTrvPosConfig::EnableTrack1(bool flag) {
  return TrackEnable(1, flag);
}
int CTrvPosConfig::EnableTrack2(bool flag) {
  return TrackEnable(2, flag);
}
int CTrvPosConfig::EnableTrack3(bool flag) {
  return TrackEnable(3, flag);
}

int CTrvPosConfig::RequestBtDeviceName() {
  return AppendBytes({0x1F, 0x1F, 'i', 'd'});
}
int CTrvPosConfig::RequestBtMode() {
  return AppendBytes({0x1F, 0x1F, 'i', 'm'});
}
int CTrvPosConfig::RequestBtPinCode() {
  return AppendBytes({0x1F, 0x1F, 'i', 'k'});
}
int CTrvPosConfig::RequestBtSecurity() {
  return AppendBytes({0x1F, 0x1F, 'i', 's'});
}
int CTrvPosConfig::RequestBtConnectionMode() {
  return AppendBytes({0x1F, 0x1F, 'i', 'c'});
}

int CTrvPosConfig::SetBluetoothInfo(const XStringA& name, const XStringA& pin, int security, int connection) {
  AppendBytes(
      {0x1F, 0x1F, 0x70, static_cast<std::uint8_t>('0' + security), static_cast<std::uint8_t>('0' + connection)});
  // The PIN's offset and length inside m_data are kept so the secret can be located after the
  // buffer is built.
  m_pinOffset = m_data.GetLength();
  m_pinLength = pin.GetLength();
  m_data.Append(pin);
  m_data.Push(0x0D);
  m_data.Append(name);
  m_data.Push(0x0D);
  // Five header bytes plus two CRs make the 7: PIN "1234" and name "Shop" give 15.
  return 7 + pin.GetLength() + name.GetLength();
}

XStringA CTrvPosConfig::StripReply(const XStringA& reply, const char* prefix) {
  XStringA text = reply;
  text.Remove('\r');
  text.Remove('\n');
  // Drops exactly three characters, the length of every prefix passed here: "7Bk1234\r\n" gives
  // "1234". Without the prefix, the text comes back whole, minus line ends.
  if (text.StartsWith(prefix)) text = text.Mid(3);
  return text;
}

int CTrvPosConfig::StrictInt(const XStringA& text) {
  const std::string_view s = text.View();
  // One leading '-' is allowed; empty text, a bare '-' or any non-digit gives -1.
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size()) return -1;
  long long value = 0;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return -1;
    // Accumulation stops once value reaches 1e9, and the result is clamped: "99999999999" keeps
    // 9999999999 and returns 2147483647.
    if (value < 1000000000) value = value * 10 + (s[k] - '0');
  }
  if (value > 2147483647) value = 2147483647;
  return static_cast<int>(i ? -value : value);
}

XStringA CTrvPosConfig::ParseBtDeviceName(const XStringA& reply) {
  return StripReply(reply, "7Bd");
}
XStringA CTrvPosConfig::ParseBtMode(const XStringA& reply) {
  return StripReply(reply, "7Bm");
}
XStringA CTrvPosConfig::ParseBtPinCode(const XStringA& reply) {
  return StripReply(reply, "7Bk");
}
int CTrvPosConfig::ParseBtSecurity(const XStringA& reply) {
  return StrictInt(StripReply(reply, "7Bs"));
}
int CTrvPosConfig::ParseBtConnectionMode(const XStringA& reply) {
  return StrictInt(StripReply(reply, "7Bc"));
}

int CTrvPosConfig::RequestStatisticCover() {
  // The three statistic requests differ only in their final character.
  return AppendBytes({0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01, 'c'});
}
int CTrvPosConfig::RequestStatisticMotor() {
  return AppendBytes({0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01, 'f'});
}
int CTrvPosConfig::RequestStatisticHead() {
  return AppendBytes({0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01, 'h'});
}
