/*
 * Keeps the program's settings in the Windows registry behind SettingsStore. The constructor maps
 * a path to a hive and a root key. Db turns store-relative key names into full registry paths and
 * does the raw reads, writes, deletes and listings. The public methods call Db under the object's
 * mutex lock_, and writers also take the cross-process StoreLock. Text values are converted
 * between narrow text and UTF-16 on the way in and out, and temporary copies are zeroed with
 * SecureZero. Apply records a Snapshot before each change and, on the first failure, undoes the
 * recorded changes in reverse order.
 */
#include "platform/SettingsStore.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "DeviceList.h"
#include "SettingsStore_p.h"
#include "Text.h"
#include "platform/SecureWipe.h"

// The store is the registry. Its root is HKEY_LOCAL_MACHINE, where the
// program keeps its settings ("Software\Trovane\Velmara"). VELMARA_REGISTRY
// may name another root: "HKEY_LOCAL_MACHINE\..." or "HKEY_CURRENT_USER\..."
// as it stands; any other text (a test's file name) names a private store
// kept under HKEY_CURRENT_USER\Software\Trovane\Velmara Stores, one key per
// text, so that such a store never touches the machine's settings.
namespace platform {
namespace {

// A writer that cannot get the cross-process lock within this many milliseconds gives up, and its
// write returns false.
constexpr DWORD kLockWaitMs = 3000;
constexpr const char* kMachineRoot = "HKEY_LOCAL_MACHINE";
constexpr const wchar_t* kPrivateStores = L"Software\\Trovane\\Velmara Stores\\";
// The one lock of every writer of the program's store, across processes.
constexpr const wchar_t* kLockName = L"Local\\Velmara settings store";

// "\Software\\Trovane\" -> "Software\Trovane": no empty elements.
std::string NormaliseKey(const std::string& key) {
  std::string out;
  std::size_t i = 0;
  while (i < key.size()) {
    std::size_t j = key.find('\\', i);
    if (j == std::string::npos) j = key.size();
    if (j > i) {
      if (!out.empty()) out += '\\';
      out.append(key, i, j - i);
    }
    // Skips the backslash itself; when j is key.size() this ends the loop, and an empty key yields
    // "", which Full maps to the root.
    i = j + 1;
  }
  return out;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  // substr on a text shorter than the prefix returns the whole text, so it compares unequal
  // instead of throwing.
  return win::Lower(text.substr(0, prefix.size())) == win::Lower(prefix);
}

bool IsText(ValueType type) {
  return type == ValueType::Text || type == ValueType::ExpandText || type == ValueType::MultiText;
}

std::string DefaultPath() {
  const char* env = std::getenv("VELMARA_REGISTRY");
  // An unset or empty variable gives "HKEY_LOCAL_MACHINE", which the constructor reads as the hive
  // itself with an empty root.
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string(kMachineRoot);
}

// A held registry key, closed at the end of its scope.
class Key {
 public:
  Key() = default;
  explicit Key(HKEY h) : h_(h) {}
  ~Key() {
    if (h_ != nullptr) ::RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* Out() { return &h_; }
  HKEY Get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Holds the store's lock for one write; waits at most kLockWaitMs.
class StoreLock {
 public:
  StoreLock() {
    // The named mutex is shared by every process that opens the same name in the session; if it
    // cannot be created, held_ stays false and every write refuses.
    mutex_ = ::CreateMutexW(nullptr, FALSE, kLockName);
    if (mutex_ == nullptr) return;
    const DWORD r = ::WaitForSingleObject(mutex_, kLockWaitMs);
    // A holder that died without letting go leaves the lock to us.
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  ~StoreLock() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool Held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// The registry's bytes of a stored value: text types as UTF-16 (the
// registry's own form, so that other tools read them), the rest as given.
std::vector<std::uint8_t> ToRegistry(ValueType type, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (!IsText(type)) return std::vector<std::uint8_t>(p, p + size);
  // Text types take the size bytes as narrow text and widen them; the result is wide.size() *
  // sizeof(wchar_t) bytes.
  const std::wstring wide = win::Wide(std::string(reinterpret_cast<const char*>(p), size));
  const auto* w = reinterpret_cast<const std::uint8_t*>(wide.data());
  return std::vector<std::uint8_t>(w, w + wide.size() * sizeof(wchar_t));
}

void FromRegistry(DWORD type, std::vector<std::uint8_t>& bytes, StoredValue& out) {
  out.type = static_cast<ValueType>(type);
  if (!IsText(out.type)) {
    out.data = bytes;
    return;
  }
  // An odd trailing byte is dropped: 7 bytes give 3 wide characters, and 6 bytes are copied.
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wide.size() * sizeof(wchar_t)),
            reinterpret_cast<std::uint8_t*>(wide.data()));
  std::string narrow = win::Narrow(wide);
  out.data.assign(narrow.begin(), narrow.end());
  // The intermediate copies are zeroed, so out.data is the only copy left after the call.
  SecureZero(wide.data(), wide.size() * sizeof(wchar_t));
  SecureZero(narrow.data(), narrow.size());
}

// Names below a key, as the registry spells them, sorted without regard to case.
void SortNoCase(std::vector<std::string>& names) {
  // std::sort is not stable, so names that differ only in case keep no fixed order between them.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return win::Lower(a) < win::Lower(b); });
}

// What a change replaced: enough to put it back.
struct Snapshot {
  struct Value {
    std::string key;
    std::string name;
    StoredValue value;
  };
  std::string createdKey;         // the topmost key the change created ("" none)
  bool hadValue = false;          // SetValue / DeleteValue: the value existed
  StoredValue oldValue;           // ... and held this
  std::vector<std::string> keys;  // DeleteKey: the keys of the tree, parents first
  std::vector<Value> values;      // ... and their values
};

}  // namespace

struct SettingsStore::Db {
  HKEY hive = HKEY_LOCAL_MACHINE;
  std::wstring root;  // the root below the hive; empty for the hive itself

  // With root L"Software\\X", key "\\A\\" gives "Software\\X\\A" and key "" gives the root; with
  // an empty root, "" is the hive itself.
  std::wstring Full(const std::string& key) const {
    const std::wstring k = win::Wide(NormaliseKey(key));
    if (root.empty()) return k;
    return k.empty() ? root : root + L"\\" + k;
  }

  LSTATUS Open(const std::string& key, REGSAM access, Key& out) const {
    return ::RegOpenKeyExW(hive, Full(key).c_str(), 0, access, out.Out());
  }
  // RegCreateKeyExW creates every missing key on the path and opens one that exists, so Set and
  // CreateKey succeed on existing keys.
  LSTATUS Create(const std::string& key, REGSAM access, Key& out) const {
    return ::RegCreateKeyExW(hive, Full(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, out.Out(),
                             nullptr);
  }

  bool Query(const std::string& key, const std::string& name, StoredValue& out) const {
    Key k;
    if (Open(key, KEY_QUERY_VALUE, k) != ERROR_SUCCESS) return false;
    const std::wstring wideName = win::Wide(name);
    // Starts at 256 bytes. On ERROR_MORE_DATA, size holds the needed length, so the old buffer is
    // zeroed and replaced with size + 2 bytes, and the query runs again.
    std::vector<std::uint8_t> bytes(256, 0);
    for (;;) {
      DWORD type = 0;
      DWORD size = static_cast<DWORD>(bytes.size());
      const LSTATUS r = ::RegQueryValueExW(k.Get(), wideName.c_str(), nullptr, &type, bytes.data(), &size);
      if (r == ERROR_MORE_DATA) {
        SecureZero(bytes.data(), bytes.size());
        bytes.assign(static_cast<std::size_t>(size) + 2, 0);
        continue;
      }
      if (r != ERROR_SUCCESS) return false;
      // Keeps only the size bytes the registry wrote, not the rest of the buffer.
      std::vector<std::uint8_t> exact(bytes.begin(), bytes.begin() + size);
      FromRegistry(type, exact, out);
      SecureZero(bytes.data(), bytes.size());
      SecureZero(exact.data(), exact.size());
      return true;
    }
  }

  bool Set(const std::string& key, const std::string& name, ValueType type, const void* data, std::size_t size) const {
    Key k;
    if (Create(key, KEY_SET_VALUE, k) != ERROR_SUCCESS) return false;
    std::vector<std::uint8_t> bytes = ToRegistry(type, data, size);
    // An empty value passes no buffer and a size of 0, which stores an empty value.
    const LSTATUS r = ::RegSetValueExW(k.Get(), win::Wide(name).c_str(), 0, static_cast<DWORD>(type),
                                       bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()));
    SecureZero(bytes.data(), bytes.size());
    return r == ERROR_SUCCESS;
  }

  // 1 deleted, 0 missing, -1 failed.
  int Delete(const std::string& key, const std::string& name) const {
    Key k;
    const LSTATUS opened = Open(key, KEY_SET_VALUE, k);
    // A missing key counts as a missing value (0), the same as a missing name.
    if (opened == ERROR_FILE_NOT_FOUND) return 0;
    if (opened != ERROR_SUCCESS) return -1;
    const LSTATUS r = ::RegDeleteValueW(k.Get(), win::Wide(name).c_str());
    if (r == ERROR_FILE_NOT_FOUND) return 0;
    return r == ERROR_SUCCESS ? 1 : -1;
  }

  bool DeleteTree(const std::string& key) const {
    const std::wstring full = Full(key);
    // An empty full path means the hive itself with no root; it is refused.
    if (full.empty()) return false;  // never the hive itself
    // RegDeleteTreeW removes everything below full, then RegDeleteKeyW removes full itself; a key
    // already gone counts as success at both steps.
    const LSTATUS r = ::RegDeleteTreeW(hive, full.c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return false;
    const LSTATUS gone = ::RegDeleteKeyW(hive, full.c_str());
    return gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND;
  }

  bool Exists(const std::string& key) const {
    Key k;
    return Open(key, KEY_READ, k) == ERROR_SUCCESS;
  }

  std::vector<std::string> Names(const std::string& key, bool subKeys) const {
    std::vector<std::string> out;
    Key k;
    if (Open(key, KEY_READ, k) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
      // A name that fails to read is skipped rather than ending the list; length comes back in
      // characters, without the terminator.
      wchar_t name[16384] = {};
      DWORD length = 16383;
      const LSTATUS r = subKeys ? ::RegEnumKeyExW(k.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr)
                                : ::RegEnumValueW(k.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      if (r != ERROR_SUCCESS) continue;
      out.push_back(win::Narrow(std::wstring(name, length)));
    }
    SortNoCase(out);
    return out;
  }

  // The first key on the path to key that does not exist yet ("" when all do).
  std::string FirstMissing(const std::string& key) const {
    // For "A\\B\\C" where A exists and A\\B does not, this returns "A\\B". For an empty key, only
    // "" (the root) is checked.
    const std::string k = NormaliseKey(key);
    std::size_t i = 0;
    while (i <= k.size()) {
      std::size_t j = k.find('\\', i);
      if (j == std::string::npos) j = k.size();
      const std::string prefix = k.substr(0, j);
      if (!Exists(prefix)) return prefix;
      i = j + 1;
    }
    return {};
  }

  void CollectTree(const std::string& key, Snapshot& snap) const {
    // Recurses parents first, with paths relative to the store root; a value whose Query fails is
    // not recorded and so is never restored.
    snap.keys.push_back(key);
    for (const std::string& name : Names(key, false)) {
      Snapshot::Value v{key, name, {}};
      if (Query(key, name, v.value)) snap.values.push_back(std::move(v));
    }
    for (const std::string& sub : Names(key, true)) CollectTree(key + "\\" + sub, snap);
  }
};

SettingsStore::SettingsStore(const std::string& path) : path_(path) {
  auto db = std::make_unique<Db>();
  const std::string lower = win::Lower(path);
  // "HKLM\\Software\\X" with n = 4 gives L"Software\\X"; a bare "HKEY_LOCAL_MACHINE" gives an
  // empty root, the hive itself.
  const auto rootAfter = [&path](std::size_t n) {
    return n < path.size() ? win::Wide(NormaliseKey(path.substr(n))) : std::wstring();
  };
  if (StartsWithNoCase(path, "HKEY_LOCAL_MACHINE") || StartsWithNoCase(path, "HKLM")) {
    db->hive = HKEY_LOCAL_MACHINE;
    db->root = rootAfter(StartsWithNoCase(path, "HKLM") ? 4 : 18);
  } else if (StartsWithNoCase(path, "HKEY_CURRENT_USER") || StartsWithNoCase(path, "HKCU")) {
    db->hive = HKEY_CURRENT_USER;
    db->root = rootAfter(StartsWithNoCase(path, "HKCU") ? 4 : 17);
  } else {
    // Separators become '_' so that the whole text is one key name: "C:\\tmp\\a.db" becomes
    // "C__tmp_a.db" under kPrivateStores.
    std::string name = path;
    for (char& c : name)
      if (c == '\\' || c == '/' || c == ':') c = '_';
    db->hive = HKEY_CURRENT_USER;
    db->root = std::wstring(kPrivateStores) + win::Wide(name);
  }
  if (!db->root.empty()) {
    Key k;
    // A root that cannot be made (or read) leaves the store closed.
    if (::RegCreateKeyExW(db->hive, db->root.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, k.Out(),
                          nullptr) != ERROR_SUCCESS &&
        ::RegOpenKeyExW(db->hive, db->root.c_str(), 0, KEY_READ, k.Out()) != ERROR_SUCCESS) {
      return;
    }
  }
  db_ = std::move(db);
}

SettingsStore::~SettingsStore() = default;

namespace {
std::mutex g_machineLock;
std::unique_ptr<SettingsStore> g_machine;  // guarded by g_machineLock
}  // namespace

// g_machineLock guards only the creation or replacement of the store, not later use of the
// returned reference.
SettingsStore& SettingsStore::Machine() {
  std::lock_guard<std::mutex> g(g_machineLock);
  if (!g_machine) g_machine = std::make_unique<SettingsStore>(DefaultPath());
  return *g_machine;
}

void detail::ReopenMachineStore(const std::string& path) {
  std::lock_guard<std::mutex> g(g_machineLock);
  g_machine = std::make_unique<SettingsStore>(path.empty() ? DefaultPath() : path);
}

bool SettingsStore::IsOpen() const {
  return db_ != nullptr;
}

bool SettingsStore::IsWritable() {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_) return false;
  // The access check of the key the program writes: HKEY_LOCAL_MACHINE
  // refuses a user without administrator rights here.
  Key k;
  // The check opens the key with Create, so it also creates the key when it is missing and
  // allowed.
  return db_->Create("Software\\Trovane\\Velmara", KEY_SET_VALUE | KEY_CREATE_SUB_KEY, k) == ERROR_SUCCESS;
}

bool SettingsStore::KeyExists(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  return db_ && db_->Exists(key);
}

bool SettingsStore::CreateKey(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_) return false;
  // Writes take lock_ first and then StoreLock; reads take only lock_ and never wait on other
  // processes.
  const StoreLock store;
  if (!store.Held()) return false;
  Key k;
  return db_->Create(key, KEY_READ, k) == ERROR_SUCCESS;
}

bool SettingsStore::QueryValue(const std::string& key, const std::string& name, StoredValue& out) {
  std::lock_guard<std::mutex> g(lock_);
  return db_ && db_->Query(key, name, out);
}

bool SettingsStore::SetValue(const std::string& key, const std::string& name, const StoredValue& value) {
  return SetValue(key, name, value.type, value.data.data(), value.data.size());
}

bool SettingsStore::SetValue(const std::string& key, const std::string& name, ValueType type, const void* data,
                             std::size_t size) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_) return false;
  const StoreLock store;
  return store.Held() && db_->Set(key, name, type, data, size);
}

bool SettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_) return false;
  const StoreLock store;
  // Returns false when the key or value was missing, because Delete then gives 0.
  return store.Held() && db_->Delete(key, name) == 1;
}

bool SettingsStore::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_) return false;
  const StoreLock store;
  return store.Held() && db_->DeleteTree(key);
}

std::vector<std::string> SettingsStore::SubKeys(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  return db_ ? db_->Names(key, true) : std::vector<std::string>{};
}

std::vector<std::string> SettingsStore::ValueNames(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  return db_ ? db_->Names(key, false) : std::vector<std::string>{};
}

bool SettingsStore::Apply(const std::vector<StoreChange>& changes) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_) return false;
  const StoreLock store;
  if (!store.Held()) return false;
  const Db& db = *db_;
  std::vector<Snapshot> done;
  bool ok = true;
  for (const StoreChange& change : changes) {
    Snapshot snap;
    switch (change.kind) {
      case StoreChange::Kind::SetValue:
        // Found before Set, so that undo can remove the keys Set made along the path; it is empty
        // when the whole path already existed.
        snap.createdKey = db.FirstMissing(change.key);
        snap.hadValue = db.Query(change.key, change.name, snap.oldValue);
        ok = db.Set(change.key, change.name, change.value.type, change.value.data.data(), change.value.data.size());
        break;
      case StoreChange::Kind::DeleteValue:
        snap.hadValue = db.Query(change.key, change.name, snap.oldValue);
        // A missing value is not a failure here, unlike DeleteValue.
        ok = db.Delete(change.key, change.name) >= 0;
        break;
      case StoreChange::Kind::DeleteKey:
        // The tree is collected under the normalised key, so the recorded paths match what Create
        // and Set rebuild on undo. Deleting the root is refused, which makes ok false and triggers
        // undo.
        if (db.Exists(change.key)) db.CollectTree(NormaliseKey(change.key), snap);
        ok = NormaliseKey(change.key).empty() ? false : db.DeleteTree(change.key);
        break;
    }
    // A change that failed half-way is put back with the others.
    done.push_back(std::move(snap));
    if (!ok) break;
  }
  if (!ok) {
    // Undoes in reverse, so that when several changes touch the same value, the earliest snapshot
    // is restored last and the value ends as it was before Apply. The i-- > 0 form counts down to
    // 0 without unsigned wrap.
    for (std::size_t i = done.size(); i-- > 0;) {
      const StoreChange& change = changes[i];
      Snapshot& snap = done[i];
      if (change.kind == StoreChange::Kind::DeleteKey) {
        // Keys are recreated parents first, then their values are written back; results of the
        // undo steps are ignored, and Apply still returns false.
        for (const std::string& key : snap.keys) {
          Key k;
          db.Create(key, KEY_READ, k);
        }
        for (const Snapshot::Value& v : snap.values)
          db.Set(v.key, v.name, v.value.type, v.value.data.data(), v.value.data.size());
      } else if (snap.hadValue) {
        db.Set(change.key, change.name, snap.oldValue.type, snap.oldValue.data.data(), snap.oldValue.data.size());
      } else {
        // No value existed before, so the one the change may have written is removed.
        db.Delete(change.key, change.name);
      }
      // Removed after the value work, taking away the keys the SetValue change created.
      if (!snap.createdKey.empty()) db.DeleteTree(snap.createdKey);
    }
  }
  // Snapshots are zeroed whether Apply succeeded or not.
  for (Snapshot& snap : done) {
    SecureZero(snap.oldValue.data.data(), snap.oldValue.data.size());
    for (Snapshot::Value& v : snap.values) SecureZero(v.value.data.data(), v.value.data.size());
  }
  return ok;
}

}  // namespace platform
