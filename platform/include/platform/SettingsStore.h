#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/StoredValue.h"

namespace platform {

// One change of a group that is written together (Apply).
struct StoreChange {
  enum class Kind { SetValue, DeleteValue, DeleteKey };
  Kind kind = Kind::SetValue;
  std::string key;
  std::string name;   // unused for DeleteKey
  StoredValue value;  // SetValue only
};

// The machine-wide settings store: the registry under HKEY_LOCAL_MACHINE,
// or what stands in for it: typed values under key paths such as
// "Software\Trovane\Velmara". Key paths and value names are compared without
// regard to case, as the registry does; separators are backslashes.
//
// Every single write is whole: a crash never leaves a half-written value,
// and several processes may share the store. Where it lives differs per
// system: on Windows it is the registry itself (Path() names the root key,
// "HKEY_LOCAL_MACHINE"), and a user who may not write there is refused, as
// IsWritable tells, never sent elsewhere; on Linux it is one SQLite file
// (rollback journal) with a lock file beside it ("<file>-lock"), and opening
// and closing the file elsewhere in the process does not weaken that.
// All calls are thread-safe; a call may block while another process holds
// the store (at most a few seconds), then fails: a write is never made
// without the lock, a read goes on without it.
class SettingsStore {
 public:
  // The file used when VELMARA_REGISTRY is not set, where the store is a
  // file (Linux).
  static constexpr const char* kDefaultPath = "/var/lib/velmara/registry.db";

  // The process-wide store: the one the environment variable
  // VELMARA_REGISTRY names, else the system's (kDefaultPath on Linux,
  // HKEY_LOCAL_MACHINE on Windows). Opened on first use.
  static SettingsStore& Machine();

  explicit SettingsStore(const std::string& path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // True when the store is open; false when it could not be opened or created.
  bool IsOpen() const;
  // True when a write can be made (checked with a real write transaction).
  bool IsWritable();
  const std::string& Path() const { return path_; }

  bool KeyExists(const std::string& key);
  // Creates the key and its parents; true when it exists afterwards.
  bool CreateKey(const std::string& key);
  // False when the key or the value is missing.
  bool QueryValue(const std::string& key, const std::string& name, StoredValue& out);
  // Creates the key when missing and stores the value (made with the codec
  // of StoredValue.h); the second form stores bytes as given.
  bool SetValue(const std::string& key, const std::string& name, const StoredValue& value);
  bool SetValue(const std::string& key, const std::string& name, ValueType type, const void* data, std::size_t size);
  bool DeleteValue(const std::string& key, const std::string& name);
  // Deletes the key, its values and every key below it.
  bool DeleteKey(const std::string& key);
  // Direct sub-key names (last path element, as first written), sorted.
  std::vector<std::string> SubKeys(const std::string& key);
  // Value names of a key, sorted.
  std::vector<std::string> ValueNames(const std::string& key);

  // Makes every change in order, or none of them: one transaction. A
  // DeleteValue of a missing value is no failure. False, with the store as
  // it was, when any change fails, the store cannot be written, or another
  // process holds the store past the lock wait.
  // On Windows the registry offers no transaction to a program here: the
  // changes are made one by one under the store's lock (a named mutex every
  // process of the program takes for its writes), and a failure puts back
  // what each change had replaced before the lock is let go; a reader that
  // does not take the lock may see the changes one by one meanwhile.
  [[nodiscard]] bool Apply(const std::vector<StoreChange>& changes);

 private:
  struct Db;
  std::string path_;
  std::mutex lock_;
  std::unique_ptr<Db> db_;  // guarded by lock_
};

}  // namespace platform
