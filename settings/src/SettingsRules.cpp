/*
 * Maps stored density, baud, data bit, parity and flow control values to and from the list
 * positions the settings pages show. It also checks a wanted record against the printer's current
 * one. TakeAsPagesShow snaps a record onto what those lists can display. CheckSettingsRules then
 * collects every rule a wanted record breaks, without stopping at the first. It tests ranges and,
 * for fields a model shows disabled, equality with the current record.
 */
#include "settings/SettingsRules.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "link/CommonUtil.h"
#include "settings/CommonVmsm.h"

namespace {

// Density code by list position: 150% 140% 130% 120% 110% 100% 90% 80%.
constexpr int kDensityCodes[] = {3, 5, 0, 1, 2, 4, 6, 7};
// Parallel to kDensityCodes: code 4 sits at position 5, so DensityPercent(4) is 100 and
// DensityCode(100) is 4.
constexpr int kDensityPercents[] = {150, 140, 130, 120, 110, 100, 90, 80};
constexpr int kBaudListed = 3;  // 19200, shown for a rate outside the list

// Each failed check appends one break with the field name and a readable reason; a field can
// collect more than one.
class Checker {
 public:
  void Range(const char* field, int value, int lo, int hi) {
    if (value >= lo && value <= hi) return;
    Add(field,
        "must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", not " + std::to_string(value));
  }
  void Length(const std::string& field, int length, int most) {
    if (length <= most) return;
    Add(field, "at most " + std::to_string(most) + " characters, not " + std::to_string(length));
  }
  // A value the page shows disabled for this model: it keeps the printer's.
  void Fixed(const char* field, int value, int printers, const char* why) {
    if (value != printers) Add(field, why);
  }
  void Add(const std::string& field, const std::string& reason) { breaks.push_back({field, reason}); }
  std::vector<SettingsRuleBreak> breaks;
};

}  // namespace

int DensityPercent(int code) {
  for (std::size_t i = 0; i < std::size(kDensityCodes); ++i) {
    if (kDensityCodes[i] == code) return kDensityPercents[i];
  }
  // 0 for a code not in the table, whereas DensityCode answers -1 for an unknown percent.
  return 0;
}

int DensityCode(int percent) {
  for (std::size_t i = 0; i < std::size(kDensityPercents); ++i) {
    if (kDensityPercents[i] == percent) return kDensityCodes[i];
  }
  return -1;
}

int DensityPosition(int code) {
  for (int i = 0; i < kDensityEntries; ++i) {
    if (kDensityCodes[i] == code) return i;
  }
  return -1;
}

int DensityCodeAt(int position) {
  return position >= 0 && position < kDensityEntries ? kDensityCodes[position] : -1;
}

int BaudPosition(int baud) {
  for (std::size_t i = 0; i < std::size(kBaudRates); ++i) {
    if (kBaudRates[i] == baud) return static_cast<int>(i);
  }
  // A rate outside the list maps to position 3, so TakeAsPagesShow turns it into kBaudRates[3].
  return kBaudListed;
}

int DataBitsPosition(int dataBits) {
  return dataBits == 7 ? 0 : 1;
}

int ParityPosition(int parity) {
  return parity == 0 || parity == 1 ? parity : 2;
}

int StopBitsPosition(int flowControl) {
  // Flow control 1 shows at position 0 and any other value at 1. FlowControlAt maps 1 back to 2
  // and anything else to 1, so 1 and 2 round-trip and 5 becomes 2.
  return flowControl == 1 ? 0 : 1;
}

int BaudAt(int position) {
  return position >= 0 && position < static_cast<int>(std::size(kBaudRates)) ? kBaudRates[position] : -1;
}

int DataBitsAt(int position) {
  return position == 0 ? 7 : 8;
}

int FlowControlAt(int position) {
  return position == 1 ? 2 : 1;
}

bool DoubleByteFixed(ModelId model) {
  return model == ModelFir || model == ModelIvy;
}

bool HasCardReader(ModelId model) {
  return model != ModelHazel && model != ModelIvy;
}

bool HasTearOff(int firmwareClass) {
  return firmwareClass == FirmwareClassNew;
}

// Each serial value goes to its list position and back, so listed values stay unchanged. Parity 5
// becomes 2, data bits 9 become 8, and flow control 0 becomes 2. Tear-off and trigger are reset
// where firmware or model lacks them, matching what CheckSettingsRules accepts.
void TakeAsPagesShow(CCommonVmsm& r, const CCommonUtil& util) {
  r.m_baud = BaudAt(BaudPosition(r.m_baud));
  r.m_dataBits = DataBitsAt(DataBitsPosition(r.m_dataBits));
  r.m_parity = ParityPosition(r.m_parity);
  r.m_flowControl = FlowControlAt(StopBitsPosition(r.m_flowControl));
  if (!HasTearOff(util.m_firmwareClass)) r.m_tearOff = 0;
  if (!HasCardReader(util.m_model)) r.m_msr = kTriggerNotUsed;
}

// w is the wanted record and current the printer's; an empty result means w passes every rule.
std::vector<SettingsRuleBreak> CheckSettingsRules(const CCommonVmsm& w, const CCommonVmsm& current,
                                                  const CCommonUtil& util) {
  Checker c;
  const ModelId model = util.m_model;
  c.Range("density", w.m_density, 0, 7);
  c.Range("speed", w.m_speed, 0, 1);
  c.Range("codePage", w.m_codePage, 0, kCodePageEntries - 1);
  c.Range("font", w.m_font, 0, 2);
  c.Range("doubleByte", w.m_charMode, 0, 1);
  // Range and Fixed both run, so an out-of-range value on these models gives two breaks.
  if (DoubleByteFixed(model)) {
    c.Fixed("doubleByte", w.m_charMode, current.m_charMode, "cannot be changed on this model");
  }
  c.Range("service", w.m_service, 0, 1);
  c.Range("paperEndBeep", w.m_beepPaper, 0, 1);
  c.Range("lowBatteryBeep", w.m_beepLowBat, 0, 1);
  c.Range("powerOffMinutes", w.m_timeOff, 0, kMaxPowerOffMinutes);
  c.Range("powerSavingSeconds", w.m_timeSave, 0, kMaxPowerSavingSeconds);
  // Only the newer firmware has a tear-off position; the page shows 0 for
  // the older one and the write run sends none.
  if (HasTearOff(util.m_firmwareClass)) {
    c.Range("tearOff", w.m_tearOff, 0, util.MaxTearOffPosition());
  } else {
    c.Fixed("tearOff", w.m_tearOff, 0, "this printer's firmware has no tear-off position: only 0");
  }
  c.Range("msrTrigger", w.m_msr, 0, kTriggerEntries - 1);
  if (!HasCardReader(model)) {
    c.Fixed("msrTrigger", w.m_msr, kTriggerNotUsed, "this model has no card reader: only \"not used\"");
  }
  c.Range("sentinel", w.m_sentinel, 0, 2);
  for (int t = 0; t < 3; ++t) {
    const std::string track = "tracks[" + std::to_string(t) + "]";
    c.Length(track + ".start", w.m_trackStart[t].GetLength(), kMaxTrackCodeLength);
    c.Length(track + ".end", w.m_trackEnd[t].GetLength(), kMaxTrackCodeLength);
  }
  if (util.HasSerialInterface()) {
    // Baud is checked by membership, not range; the message lists every allowed rate in table
    // order.
    if (std::find(std::begin(kBaudRates), std::end(kBaudRates), w.m_baud) == std::end(kBaudRates)) {
      std::string listed;
      for (const int rate : kBaudRates) listed += (listed.empty() ? "" : ", ") + std::to_string(rate);
      c.Add("serial.baud", "must be one of " + listed + ", not " + std::to_string(w.m_baud));
    }
    c.Range("serial.dataBits", w.m_dataBits, 7, 8);
    c.Range("serial.parity", w.m_parity, 0, 2);
    c.Range("serial.stopBits", w.m_flowControl, 1, 2);
  } else {
    const char* why = "this model has no serial interface";
    // These values must equal the printer's current ones, so a record read from the printer passes
    // unchanged.
    c.Fixed("serial.baud", w.m_baud, current.m_baud, why);
    c.Fixed("serial.dataBits", w.m_dataBits, current.m_dataBits, why);
    c.Fixed("serial.parity", w.m_parity, current.m_parity, why);
    c.Fixed("serial.stopBits", w.m_flowControl, current.m_flowControl, why);
  }
  c.Range("bluetooth.security", w.m_btSecurity, 0, 1);
  c.Range("bluetooth.connectionMode", w.m_btConnectionMode, 0, 2);
  c.Length("bluetooth.pin", w.m_btPin.GetLength(), kMaxBtPinLength);
  c.Length("bluetooth.name", w.m_btName.GetLength(), kMaxBtNameLength);
  // BLE mode and radio interface must match current on every model.
  c.Fixed("bluetooth.ble", w.m_bleMode, current.m_bleMode, "the page shows it but does not let it change");
  c.Fixed("radioInterface", w.m_radioMode, current.m_radioMode, "the pages show it but do not let it change");
  return c.breaks;
}
