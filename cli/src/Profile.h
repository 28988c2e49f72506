#pragma once
#include <string>
#include <vector>

#include "settings/SettingsRules.h"

class CCommonUtil;
class CCommonVmsm;

namespace cli {

inline constexpr int kProfileVersion = 1;

// The record read from a printer as a settings profile (JSON text, ends in
// a newline). The PIN only with includeSecrets; the serial values only for a
// model that has a serial interface; the statistics when they were read.
std::string ProfileText(const CCommonVmsm& record, const CCommonUtil& util, bool includeSecrets);

// A profile checked against its schema, not yet applied.
struct Profile {
  std::string text;
  std::string model;
  bool hasBluetooth = false;
};

// Parses and checks text against the profile schema; false with error
// naming the field (a JSON pointer) and what is wrong.
bool ParseProfile(const std::string& text, Profile& profile, std::string& error);

// Sets the fields the profile has into record (the rest keep the printer's
// values); a readable value that names no entry for this printer (a speed
// it does not have) is reported in breaks. Marks the Bluetooth values
// unchanged when the profile has none.
void ApplyProfile(const Profile& profile, const CCommonUtil& util, CCommonVmsm& record,
                  std::vector<SettingsRuleBreak>& breaks);

// The profile's JSON schema (docs/velmara-profile.schema.json).
extern const char* const kProfileSchema;

}  // namespace cli
