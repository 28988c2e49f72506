#pragma once
#include <string>
#include <vector>

namespace cli {

// One setting whose value differs between two profiles.
struct FieldChange {
  std::string field;   // a JSON pointer into the profile: "/settings/density", "/settings/tracks/1/start"
  std::string before;  // the value as JSON text ("\"100%\"", "15", "true"); "null" where it is absent
  std::string after;
};

// The settings whose values differ between two profiles as ProfileText
// writes them, in the order of after's fields (then any field only before
// has). Only "settings" counts: the identity and the usage counters do not.
// Texts that are no profile give no change.
std::vector<FieldChange> DiffProfiles(const std::string& before, const std::string& after);

// The PIN's place in a profile; its values show as "***" unless secrets are wanted.
inline constexpr const char* kPinField = "/settings/bluetooth/pin";
// change with the PIN on both sides masked when it is the PIN's field.
FieldChange Masked(FieldChange change);

// A value of a change for a person: a text without its quotes, any other
// value as its JSON text.
std::string Shown(const std::string& jsonValue);

}  // namespace cli
