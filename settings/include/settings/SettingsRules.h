#pragma once
#include <string>
#include <vector>

#include "link/Models.h"

class CCommonUtil;
class CCommonVmsm;

// The per-model rules of the settings pages, without a window: the values a
// page lets a person choose for the identified printer. The pages and the
// command-line program check a record against them before a write run.

// One value a rule refuses: the setting's name (as a settings profile
// names it: "density", "serial.baud", "bluetooth.pin") and why.
struct SettingsRuleBreak {
  std::string field;
  std::string reason;
};

// Checks wanted against the rules for the printer util identified, with
// current (the printer's record as read) for the values a page shows but
// does not let change for this model. Empty when every value may be written.
// No printer traffic; any thread.
std::vector<SettingsRuleBreak> CheckSettingsRules(const CCommonVmsm& wanted, const CCommonVmsm& current,
                                                  const CCommonUtil& util);

// Sets the values the pages show by list position to what the pages hand
// back when a person saves without touching them: a baud rate outside the
// list becomes 19200, data bits other than 7 become 8, a parity other than 0
// or 1 becomes 2, a flow control other than 1 becomes 2; with the older
// firmware the tear-off position becomes 0; on ModelHazel and ModelIvy the
// reader trigger becomes "not used".
void TakeAsPagesShow(CCommonVmsm& record, const CCommonUtil& util);

// The density list: the percentage of a density code (0 to 7), 0 for any
// other code; and the code of a percentage, -1 when none has it.
int DensityPercent(int code);
int DensityCode(int percent);

// The density list by position (150% first, 80% last): the position of a
// code, -1 for none; the code at a position, -1 outside the list.
inline constexpr int kDensityEntries = 8;
int DensityPosition(int code);
int DensityCodeAt(int position);

// The serial lists by position, as the pages show a value: a baud rate
// outside the list shows as 19200; data bits 7 at 0, anything else at 8;
// parity 0 and 1 as themselves, anything else as 2; flow control 1 at 0
// (one stop bit), anything else at 1.
inline constexpr int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
int BaudPosition(int baud);
int DataBitsPosition(int dataBits);
int ParityPosition(int parity);
int StopBitsPosition(int flowControl);
// The value at a list position, as the pages hand it back: the baud rate
// (-1 outside the list); data bits 7 at 0, else 8; flow control 2 at 1 (two
// stop bits), else 1.
int BaudAt(int position);
int DataBitsAt(int position);
int FlowControlAt(int position);

// What a model allows: double-byte mode cannot change on ModelFir and
// ModelIvy; ModelHazel and ModelIvy have no card reader; only the newer
// firmware has a tear-off position.
bool DoubleByteFixed(ModelId model);
bool HasCardReader(ModelId model);
bool HasTearOff(int firmwareClass);

// Upper bounds the pages check.
inline constexpr int kMaxPowerOffMinutes = 90;
inline constexpr int kMaxPowerSavingSeconds = 255;
inline constexpr int kCodePageEntries = 37;  // list positions 0 to 36
inline constexpr int kTriggerEntries = 8;    // list positions 0 to 7
inline constexpr int kTriggerNotUsed = 7;    // "Not used MSR trigger"
inline constexpr int kMaxBtPinLength = 16;
inline constexpr int kMaxBtNameLength = 30;
inline constexpr int kMaxTrackCodeLength = 15;
