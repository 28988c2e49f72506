/*
 * Thin readers and writers over the machine settings store, plus RegValueGroup, which queues value
 * sets and deletes for one key and hands them to the store in a single Apply call. Null key or
 * value names are passed on as empty text.
 */
#include "foundation/Registry.h"

#include "platform/SecureWipe.h"
#include "platform/SettingsStore.h"

namespace {
platform::SettingsStore& Store() {
  return platform::SettingsStore::Machine();
}
const char* Safe(const char* s) {
  return s ? s : "";
}
}  // namespace

bool ReadRegDword(const char* subKey, const char* name, std::uint32_t& target) {
  // target is 0 on every failure, including a value of the wrong type or a size other than four
  // bytes.
  target = 0;
  platform::StoredValue v;
  if (!Store().QueryValue(Safe(subKey), Safe(name), v)) return false;
  if (v.type != platform::ValueType::Number32 || v.data.size() != 4) return false;
  target = platform::DecodeNumber32(v);
  return true;
}

bool ReadRegDword(const char* subKey, const char* name, int& target) {
  std::uint32_t v = 0;
  bool ok = ReadRegDword(subKey, name, v);
  // On failure this stores 0, since v stays 0; values above INT_MAX become negative ints.
  target = static_cast<int>(v);
  return ok;
}

bool WriteRegDword(const char* subKey, const char* name, std::uint32_t value) {
  return Store().SetValue(Safe(subKey), Safe(name), platform::EncodeNumber32(value));
}

bool ReadRegString(const char* subKey, const char* name, XStringA& target) {
  platform::StoredValue v;
  if (!Store().QueryValue(Safe(subKey), Safe(name), v) || v.type != platform::ValueType::Text) return false;
  // A stored empty text counts as failure but still empties target.
  if (v.data.empty()) {
    target.Empty();
    return false;
  }
  const std::string_view text = platform::DecodeText(v);
  target = XStringA(text.data(), static_cast<int>(text.size()));
  platform::SecureZero(v.data.data(), v.data.size());
  return true;
}

bool WriteRegString(const char* subKey, const char* name, const XStringA& text) {
  return Store().SetValue(Safe(subKey), Safe(name), platform::EncodeText(text.View()));
}

struct RegValueGroup::Change {
  platform::StoreChange::Kind kind;
  std::string name;
  platform::StoredValue value;
};

RegValueGroup::RegValueGroup(const char* subKey) : key_(Safe(subKey)) {}

RegValueGroup::~RegValueGroup() {
  // Queued value bytes are wiped whether or not Write ran.
  for (Change& change : changes_) platform::SecureZero(change.value.data.data(), change.value.data.size());
}

void RegValueGroup::SetDword(const char* name, std::uint32_t value) {
  changes_.push_back({platform::StoreChange::Kind::SetValue, Safe(name), platform::EncodeNumber32(value)});
}

void RegValueGroup::SetString(const char* name, const XStringA& text) {
  changes_.push_back({platform::StoreChange::Kind::SetValue, Safe(name), platform::EncodeText(text.View())});
}

void RegValueGroup::Delete(const char* name) {
  changes_.push_back({platform::StoreChange::Kind::DeleteValue, Safe(name), {}});
}

bool RegValueGroup::Write() const {
  std::vector<platform::StoreChange> changes;
  changes.reserve(changes_.size());
  // Each change gets the group's key; changes_ is kept, so a second Write applies the same list
  // again.
  for (const Change& change : changes_) changes.push_back({change.kind, key_, change.name, change.value});
  const bool written = Store().Apply(changes);
  // The copies sent to the store are wiped whether Apply succeeded or not.
  for (platform::StoreChange& change : changes)
    platform::SecureZero(change.value.data.data(), change.value.data.size());
  return written;
}
