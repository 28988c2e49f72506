/*
 * Keeps COM numbers stable for serial devices. Load reads the number-to-key records from the
 * machine settings store. Assign numbers the present devices against those records and the link
 * numbers, and Save writes back only what Assign changed.
 */
#include "ComDatabase.h"

#include "platform/SerialScan.h"
#include "platform/SettingsStore.h"

namespace platform::comdb {

Assignment Assign(const std::set<int>& linkNumbers, const std::vector<Device>& devices, const Records& records,
                  int maxNumber) {
  Assignment out;
  std::set<int> used = linkNumbers;
  std::map<std::string, std::vector<int>> recorded;  // numbers of each key, lowest first
  // Every recorded number stays reserved, even when its device is absent. A record on a link's
  // number is dropped, and its key then has no recorded number.
  for (const auto& [number, key] : records) {
    used.insert(number);
    if (linkNumbers.count(number) != 0) {
      out.dropped.push_back(number);
    } else {
      recorded[key].push_back(number);
    }
  }

  // Known devices first, so that a newcomer never takes a number that a
  // device present at the same time already owns.
  std::vector<bool> done(devices.size(), false);
  std::map<std::string, std::size_t> turn;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto it = recorded.find(devices[i].key);
    if (it == recorded.end()) continue;
    // turn counts how many of a key's numbers are taken, so devices sharing a key take its numbers
    // lowest first, and one left over is numbered anew.
    std::size_t& k = turn[devices[i].key];
    if (k >= it->second.size()) continue;
    out.numbered.emplace_back(it->second[k++], i);
    done[i] = true;
  }
  // Example: links {1}, records {1:a, 3:b}, devices b, c, a. Here b keeps 3, c takes 2, and a,
  // whose record was dropped, takes 4.
  int next = 1;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (done[i]) continue;
    while (used.count(next) != 0) ++next;
    // next never falls, so once it passes maxNumber every later device stays unnumbered too.
    if (next > maxNumber) break;
    used.insert(next);
    out.numbered.emplace_back(next, i);
    out.added[next] = devices[i].key;
  }
  return out;
}

Records Load() {
  Records records;
  SettingsStore& store = SettingsStore::Machine();
  for (const std::string& name : store.ValueNames(kComDatabaseKey)) {
    const int number = ComNumber(name);
    StoredValue value;
    if (number == 0 || !store.QueryValue(kComDatabaseKey, name, value) || value.type != ValueType::Text) continue;
    const std::string_view key = DecodeText(value);
    if (!key.empty()) records[number] = std::string(key);
  }
  return records;
}

void Save(const Assignment& assignment) {
  if (assignment.added.empty() && assignment.dropped.empty()) return;
  SettingsStore& store = SettingsStore::Machine();
  for (int number : assignment.dropped) store.DeleteValue(kComDatabaseKey, "COM" + std::to_string(number));
  for (const auto& [number, key] : assignment.added) {
    store.SetValue(kComDatabaseKey, "COM" + std::to_string(number), EncodeText(key));
  }
}

}  // namespace platform::comdb
