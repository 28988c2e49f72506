/*
 * Compares two profile texts under their "settings" member and reports each leaf whose value
 * differs as a JSON pointer with its before and after JSON text. DiffProfiles parses both texts
 * and hands the two settings values to Walk. Walk recurses through objects that both sides have
 * and through arrays that both sides have, and records a change at any leaf that differs or that
 * only one side has. Masked and Shown then format those changes for a person.
 */
#include "cli/src/ProfileDiff.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace cli {

namespace {

std::string JsonText(const rapidjson::Value* value) {
  // A side that has no value shows as the text "null", so a missing field reads the same as a JSON
  // null.
  if (value == nullptr) return "null";
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value->Accept(writer);
  return {buffer.GetString(), buffer.GetSize()};
}

// JSON pointer escaping of one member name.
std::string PointerPart(const std::string& name) {
  std::string out;
  // Example: "a/b~c" becomes "a~1b~0c".
  for (const char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

void Walk(const std::string& at, const rapidjson::Value* before, const rapidjson::Value* after,
          std::vector<FieldChange>& changes) {
  // After's members come first and give the order of changes; a second pass adds the members that
  // only before has.
  if (before != nullptr && after != nullptr && before->IsObject() && after->IsObject()) {
    for (auto m = after->MemberBegin(); m != after->MemberEnd(); ++m) {
      const auto other = before->FindMember(m->name);
      Walk(at + "/" + PointerPart(m->name.GetString()), other == before->MemberEnd() ? nullptr : &other->value,
           &m->value, changes);
    }
    for (auto m = before->MemberBegin(); m != before->MemberEnd(); ++m) {
      if (!after->HasMember(m->name)) Walk(at + "/" + PointerPart(m->name.GetString()), &m->value, nullptr, changes);
    }
    return;
  }
  if (before != nullptr && after != nullptr && before->IsArray() && after->IsArray()) {
    // Example: before [1,2] and after [1,2,3] give one change at "/2", from null to 3.
    const rapidjson::SizeType n = std::max(before->Size(), after->Size());
    for (rapidjson::SizeType i = 0; i < n; ++i) {
      Walk(at + "/" + std::to_string(i), i < before->Size() ? &(*before)[i] : nullptr,
           i < after->Size() ? &(*after)[i] : nullptr, changes);
    }
    return;
  }
  // A type mismatch or a subtree that one side lacks is compared whole, so a missing object gives
  // one change holding the whole object, not one change per field.
  if (before != nullptr && after != nullptr && *before == *after) return;
  changes.push_back({at, JsonText(before), JsonText(after)});
}

}  // namespace

std::vector<FieldChange> DiffProfiles(const std::string& before, const std::string& after) {
  rapidjson::Document a;
  rapidjson::Document b;
  a.Parse(before.c_str(), before.size());
  b.Parse(after.c_str(), after.size());
  std::vector<FieldChange> changes;
  // A text that fails to parse gives the same empty list as two equal profiles.
  if (a.HasParseError() || b.HasParseError() || !a.IsObject() || !b.IsObject()) return changes;
  const auto sa = a.FindMember("settings");
  const auto sb = b.FindMember("settings");
  Walk("/settings", sa == a.MemberEnd() ? nullptr : &sa->value, sb == b.MemberEnd() ? nullptr : &sb->value, changes);
  return changes;
}

FieldChange Masked(FieldChange change) {
  if (change.field == kPinField) {
    // "null" is kept so that a PIN that was added or removed still shows as such.
    change.before = change.before == "null" ? "null" : "\"***\"";
    change.after = change.after == "null" ? "null" : "\"***\"";
  }
  return change;
}

std::string Shown(const std::string& jsonValue) {
  rapidjson::Document value;
  value.Parse(jsonValue.c_str(), jsonValue.size());
  // Example: "\"100%\"" shows as 100%; "15" and "true" are returned as they are.
  if (!value.HasParseError() && value.IsString()) return {value.GetString(), value.GetStringLength()};
  return jsonValue;
}

}  // namespace cli
