/*
 * Converts the CCommonVmsm record's integer fields to and from the eight '0'/'1' characters of
 * each numbered memory switch. It also reads decimal statistic counters out of replies and
 * assembles the whole factory stream into a CTRVData queue. For each switch number, EncodeSwitch
 * writes back the bit positions that DecodeSwitch reads. LoadSettings and SaveSettings move the
 * same named values between the record and the settings store, and LoadSettings falls back to a
 * default for any value it cannot read.
 */
#include <cstring>

#include "foundation/Registry.h"
#include "link/CommonUtil.h"
#include "link/Models.h"
#include "settings/CommonVmsm.h"

// The engine's record side: switch characters, statistic counters, the
// factory block and the copy in the settings store. No printer exchange here.

namespace {

inline std::uint8_t Bit(bool on) {
  return on ? '1' : '0';
}

// Characters as a binary number, the first most significant.
int Binary(const std::uint8_t* chars, int count) {
  int value = 0;
  // Any character other than '1' counts as 0, so '2' placeholders read as zero; "101" gives
  // ((0*2+1)*2+0)*2+1 = 5.
  for (int i = 0; i < count; ++i) value = value * 2 + (chars[i] == '1' ? 1 : 0);
  return value;
}

constexpr std::uint8_t kEnterMode[] = {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'};
constexpr std::uint8_t kLeaveMode[] = {0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T'};

// Per-model switch 7 characters and Bluetooth name of the factory block.
struct FactoryRow {
  const char* switch7;
  const char* btName;
};
// Indexed directly by model id, so row order must follow the model ids. Read through DecodeSwitch,
// "01100000" gives m_msr 5, "01110000" gives 6 and "00000000" gives -1.
constexpr FactoryRow kFactoryRows[kModelCount] = {
    {"01100000", "MX-Alder"},    {"01110000", "MX-Birch"}, {"01100000", "MX-Cedar"},
    {"01110000", "MX-Dogwood"},  {"01110000", "MX-Elm"},   {"01110000", "MX-Fir"},
    {"01110000", "MX-GinkgoII"}, {"00000000", "MX-Hazel"}, {"00000000", "MX-Ivy"},
};

void Append(CTRVData& q, std::initializer_list<std::uint8_t> bytes) {
  q.Append(bytes.begin(), static_cast<int>(bytes.size()));
}

void AppendFactorySwitch(CTRVData& q, std::uint8_t number, const char* chars) {
  // The factory block counts 0B here although ten bytes follow; the printers
  // take the block as it has always been sent.
  Append(q, {0x1D, 0x28, 0x45, 0x0B, 0x00, 0x03, number});
  q.Append(chars, 8);
}

void AppendTrackCode(CTRVData& q, std::uint8_t function, int track, const char* code) {
  // The length byte counts the function byte, the track character and the code, so "START1" gives
  // 2 + 6 = 8.
  const auto len = static_cast<std::uint8_t>(std::strlen(code));
  Append(q, {0x08, 0x4D, 0x53, static_cast<std::uint8_t>(2 + len), 0x00, function,
             static_cast<std::uint8_t>('0' + track)});
  q.Append(code, len);
}

}  // namespace

void CCommonVmsm::DecodeSwitch(int n, const std::uint8_t c[8]) {
  switch (n) {
    case 1:
      m_speed = c[3] == '1' ? 1 : 0;
      m_charMode = c[4] == '1' ? 1 : 0;
      m_density = Binary(c + 5, 3);
      break;
    case 2:
      // Five characters give bits 4..0 and c[5] adds 32: "00011100" gives 3 + 32 = 35.
      m_codePage = Binary(c, 5) + 32 * (c[5] - '0');
      break;
    case 5:
      m_timeOff = Binary(c + 1, 7);
      break;
    case 6:
      m_timeSave = Binary(c, 8);
      break;
    case 7:
      // The switch holds the trigger plus one in its first four characters, so "0111" gives 7 - 1
      // = 6 and all zeros give -1.
      m_msr = Binary(c, 4) - 1;
      break;
    case 8:
      m_sentinel = Binary(c + 1, 2);
      m_service = c[3] - '0';
      m_beepLowBat = c[4] - '0';
      m_beepPaper = c[5] - '0';
      m_font = Binary(c + 6, 2);
      break;
    case 116:
      m_bleMode = c[7] != '0' ? 1 : 0;
      break;
    default:
      break;
  }
}

// Every position starts as '2', so positions a case leaves unset, and all eight for a number
// without a case, come out as '2'.
void CCommonVmsm::EncodeSwitch(int n, std::uint8_t c[8]) const {
  std::memset(c, '2', 8);
  switch (n) {
    case 1:
      c[3] = Bit(m_speed == 1);
      c[4] = Bit(m_charMode == 1);
      // For density 0..7, testing > 3 equals testing bit 2: density 5 gives "101" in c[5..7].
      c[5] = Bit(m_density > 3);
      c[6] = Bit(m_density & 2);
      c[7] = Bit(m_density & 1);
      break;
    case 2:
      for (int i = 0; i < 5; ++i) c[i] = Bit(m_codePage & (1 << (4 - i)));
      c[5] = Bit(m_codePage & 32);
      break;
    case 5:
      c[1] = Bit(m_timeOff > 63);
      for (int i = 0; i < 6; ++i) c[2 + i] = Bit(m_timeOff & (1 << (5 - i)));
      break;
    case 6:
      c[0] = Bit(m_timeSave > 127);
      for (int i = 0; i < 7; ++i) c[1 + i] = Bit(m_timeSave & (1 << (6 - i)));
      break;
    case 7: {
      // m_msr 6 gives 7 * 16 = 0x70, whose top four bits "0111" land in c[0..3]; DecodeSwitch
      // removes the plus one.
      const int value = ((m_msr + 1) * 16) & 0xFF;
      for (int i = 0; i < 4; ++i) c[i] = Bit(value & (0x80 >> i));
      break;
    }
    case 8:
      c[1] = Bit(m_sentinel == 2);
      c[2] = Bit(m_sentinel == 1);
      c[3] = Bit(m_service != 0);
      c[4] = Bit(m_beepLowBat != 0);
      c[5] = Bit(m_beepPaper != 0);
      c[6] = Bit(m_font == 2);
      c[7] = Bit(m_font == 1);
      break;
    case 116:
      std::memset(c, '0', 7);
      c[7] = Bit(m_bleMode != 0);
      break;
    default:
      break;
  }
}

// Position 6 is tested first and wins over 7. "00000101" gives 2, "00000001" gives 1 and
// "00000010" gives 3; EncodeRadioInterface writes these same patterns.
int CCommonVmsm::DecodeRadioInterface(const std::uint8_t c[8]) {
  if (c[6] == '1') return 3;
  if (c[7] == '1') return c[5] == '1' ? 2 : 1;
  return 0;
}

void CCommonVmsm::EncodeRadioInterface(int mode, std::uint8_t c[8]) {
  std::memset(c, '0', 8);
  static constexpr const char* kModes[4] = {"000", "001", "101", "010"};
  const char* bits = (mode >= 1 && mode <= 3) ? kModes[mode] : kModes[0];
  std::memcpy(c + 5, bits, 3);
}

// Reads digits from reply[10] back toward reply[1] and stops at the first 00, so the last digit
// must sit at index 10. For example, a 00 at reply[7] followed by "123" gives 123. At most ten
// digits are read, which fits a long long.
long long CCommonVmsm::StatisticCounter(const std::uint8_t* reply) {
  long long value = 0;
  long long weight = 1;
  for (int pos = 10; pos >= 1 && reply[pos] != 0x00; --pos, weight *= 10) {
    value += (reply[pos] - '0') * weight;
  }
  return value;
}

// The order is fixed: enter mode, then switches 1, 2, 3, 5, 6, 7 and 8, with only switch 7
// depending on the model. Four more blocks and leave mode follow, then the start and end codes for
// tracks 1..3, then the Bluetooth block. An unknown model appends nothing.
bool CCommonVmsm::BuildFactoryBlock(int model, const XStringA& pin, CTRVData& q, int* pinOffset) {
  if (model < ModelAlder || model >= kModelCount) return false;
  const FactoryRow& row = kFactoryRows[model];
  q.Append(kEnterMode, sizeof kEnterMode);
  AppendFactorySwitch(q, 1, "00001100");
  AppendFactorySwitch(q, 2, "00000000");
  AppendFactorySwitch(q, 3, "22220001");
  AppendFactorySwitch(q, 5, "00001111");
  AppendFactorySwitch(q, 6, "00001010");
  AppendFactorySwitch(q, 7, row.switch7);
  AppendFactorySwitch(q, 8, "00000000");
  Append(q, {0x1D, 0x28, 0x45, 0x08, 0x00, 0x0B, 0x01, '1', '1', '5', '2', '0', '0'});
  Append(q, {0x1D, 0x28, 0x45, 0x03, 0x00, 0x0B, 0x02, '0'});
  Append(q, {0x1D, 0x28, 0x45, 0x03, 0x00, 0x0B, 0x03, '0'});
  Append(q, {0x1D, 0x28, 0x45, 0x03, 0x00, 0x0B, 0x04, '8'});
  q.Append(kLeaveMode, sizeof kLeaveMode);
  static constexpr const char* kStart[3] = {"START1", "START2", "START3"};
  static constexpr const char* kEnd[3] = {"END1", "END2", "END3"};
  for (int t = 1; t <= 3; ++t) {
    AppendTrackCode(q, 0x32, t, kStart[t - 1]);
    AppendTrackCode(q, 0x33, t, kEnd[t - 1]);
  }
  // Same layout as CTrvPosConfig::SetBluetoothInfo, so '1' and '2' sit where that method puts the
  // security and connection digits.
  Append(q, {0x1F, 0x1F, 0x70, '1', '2'});
  // The offset is taken before the PIN is appended, so it indexes the PIN's first byte in q.
  if (pinOffset) *pinOffset = q.GetLength();
  q.Append(pin);
  q.Push(0x0D);
  q.Append(row.btName, static_cast<int>(std::strlen(row.btName)));
  q.Push(0x0D);
  return true;
}

XStringA CCommonVmsm::FactoryPin(const char* key) {
  XStringA pin;
  if (!ReadRegString(key, kFactoryPinValue, pin) || pin.IsEmpty()) pin = kFactoryPinDefault;
  return pin;
}

void CCommonVmsm::ClearStatistics() {
  m_statMotor = 0;
  m_statHead = 0;
  m_statCover = 0;
  m_statPowerButton = 0;
  m_statFeedButton = 0;
  m_statMsr = 0;
  m_statSupported = 0;
}

// ---- settings store ----

int CCommonVmsm::LoadSettings(const char* key) {
  struct Item {
    const char* name;
    int* field;
    int fallback;
  };
  const Item items[] = {
      {"Density", &m_density, 4},         {"Speed", &m_speed, 0},
      {"CodePage", &m_codePage, 0},       {"Service", &m_service, 0},
      {"FontType", &m_font, 0},           {"BeepPaper", &m_beepPaper, 0},
      {"BeepLowBat", &m_beepLowBat, 0},   {"CharMode", &m_charMode, 0},
      {"TimeOff", &m_timeOff, 0},         {"TimeSave", &m_timeSave, 0},
      {"CuttingPosition", &m_tearOff, 0}, {"Msr", &m_msr, 6},
      {"Baudrate", &m_baud, 115200},      {"Databit", &m_dataBits, 8},
      {"Parity", &m_parity, 0},           {"Flowcontrol", &m_flowControl, 1},
      {"Sentinel", &m_sentinel, 0},
  };
  for (const Item& item : items) {
    // A value missing from the store takes its fallback. Fields absent from the table, such as the
    // track codes, keep what they held.
    if (ReadRegDword(key, item.name, *item.field)) continue;
    // The double-byte mode is saved as "CharMode"; older stores may hold it
    // only as "LCharMode".
    if (item.field == &m_charMode && ReadRegDword(key, "LCharMode", *item.field)) continue;
    *item.field = item.fallback;
  }
  return 1;
}

int CCommonVmsm::SaveSettings(const char* key) {
  const struct {
    const char* name;
    int value;
  } items[] = {
      {"Density", m_density},         {"Speed", m_speed},
      {"CodePage", m_codePage},       {"Service", m_service},
      {"FontType", m_font},           {"BeepPaper", m_beepPaper},
      {"BeepLowBat", m_beepLowBat},   {"CharMode", m_charMode},
      {"TimeOff", m_timeOff},         {"TimeSave", m_timeSave},
      {"CuttingPosition", m_tearOff}, {"Msr", m_msr},
      {"Baudrate", m_baud},           {"Databit", m_dataBits},
      {"Parity", m_parity},           {"Flowcontrol", m_flowControl},
  };
  RegValueGroup values(key);
  // Negative fields, such as an m_msr of -1, are stored as their unsigned 32-bit pattern.
  for (const auto& item : items) values.SetDword(item.name, static_cast<std::uint32_t>(item.value));
  // Without m_util, an empty version and a mode of 0 are written; LoadSettings reads neither back.
  values.SetString("Fwver", m_util ? m_util->m_firmwareVersion : XStringA());
  values.SetDword("Msrmode", m_util ? m_util->m_msrMode : 0u);
  values.SetDword("Sentinel", static_cast<std::uint32_t>(m_sentinel));
  return values.Write() ? 1 : 0;
}
