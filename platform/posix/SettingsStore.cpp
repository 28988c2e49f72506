#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "SettingsStore_p.h"
#include "platform/Deadline.h"
#include "platform/SecureWipe.h"

namespace platform {

namespace {

// Keys and names compare without regard to ASCII case, as the registry does.
std::string Fold(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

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
    i = j + 1;
  }
  return out;
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(fold TEXT PRIMARY KEY, path TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS vals(key_fold TEXT NOT NULL, name_fold TEXT NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key_fold, name_fold));";

std::string DefaultPath() {
  const char* env = std::getenv("VELMARA_REGISTRY");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string(SettingsStore::kDefaultPath);
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
  ~Statement() { sqlite3_finalize(st_); }
  bool Ok() const { return st_ != nullptr; }
  Statement& Text(int i, const std::string& s) {
    sqlite3_bind_text(st_, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Int(int i, long long v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Statement& Blob(int i, const void* p, std::size_t n) {
    sqlite3_bind_blob(st_, i, n ? p : "", static_cast<int>(n), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  sqlite3_stmt* Raw() { return st_; }

 private:
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

// SQLite's locks on the database file are POSIX record locks, which belong
// to the process: when any descriptor of the file in this process is closed
// (a file dialog that looks into the folder, say), they are all released
// without a word, and another process may write in the middle of our
// transaction or, in WAL mode, take itself for the last user and delete the
// log that we still write to. Two rules keep the store whole all the same:
// the rollback journal, so that between two transactions nothing of ours
// depends on a lock; and an flock() on a lock file beside the database, held
// for every transaction, which belongs to our own open file description and
// so survives any other descriptor's close. Every process of the program
// takes it, so no two of them are ever inside the file at once.
struct SettingsStore::Db {
  sqlite3* handle = nullptr;
  int lockFd = -1;
  ~Db() {
    sqlite3_close(handle);
    if (lockFd >= 0) ::close(lockFd);
  }

  bool Exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // Inserts the key and every parent of it (inside the caller's transaction).
  bool EnsureKey(const std::string& key) {
    std::string path;
    std::size_t i = 0;
    while (i <= key.size()) {
      std::size_t j = key.find('\\', i);
      if (j == std::string::npos) j = key.size();
      path = key.substr(0, j);
      Statement st(handle, "INSERT OR IGNORE INTO keys(fold, path) VALUES(?1, ?2)");
      if (!st.Ok() || st.Text(1, Fold(path)).Text(2, path).Step() != SQLITE_DONE) return false;
      i = j + 1;
    }
    return true;
  }

  // The three changes, each inside the caller's transaction; key is
  // normalised. RemoveValue gives the number of values removed, -1 on failure.
  bool PutValue(const std::string& key, const std::string& name, ValueType type, const void* data, std::size_t size) {
    if (!EnsureKey(key)) return false;
    Statement st(handle,
                 "INSERT OR REPLACE INTO vals(key_fold, name_fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    return st.Ok() && st.Text(1, Fold(key))
                              .Text(2, Fold(name))
                              .Text(3, name)
                              .Int(4, static_cast<long long>(type))
                              .Blob(5, data, size)
                              .Step() == SQLITE_DONE;
  }
  int RemoveValue(const std::string& key, const std::string& name) {
    Statement st(handle, "DELETE FROM vals WHERE key_fold = ?1 AND name_fold = ?2");
    if (!st.Ok() || st.Text(1, Fold(key)).Text(2, Fold(name)).Step() != SQLITE_DONE) return -1;
    return sqlite3_changes(handle);
  }
  bool RemoveKey(const std::string& key) {
    const std::string f = Fold(key);
    const std::string below = f + "\\";
    // Keys below are matched by prefix with substr, not LIKE, so that "_" and
    // "%" in key names stay literal.
    Statement v(handle, "DELETE FROM vals WHERE key_fold = ?1 OR substr(key_fold, 1, length(?2)) = ?2");
    Statement k(handle, "DELETE FROM keys WHERE fold = ?1 OR substr(fold, 1, length(?2)) = ?2");
    return v.Ok() && k.Ok() && v.Text(1, f).Text(2, below).Step() == SQLITE_DONE &&
           k.Text(1, f).Text(2, below).Step() == SQLITE_DONE;
  }

  // Runs change inside one write transaction: committed when it returns
  // true, rolled back otherwise.
  template <class Change>
  bool Write(Change change) {
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = change();
    ok = ok && Exec("COMMIT");
    if (!ok) Exec("ROLLBACK");
    return ok;
  }
};

namespace {

constexpr int kLockWaitMs = 3000;

// Holds the store's lock file for one transaction; waits up to kLockWaitMs
// for another process to finish. A read goes on without it, as SQLite's own
// busy time-out would give up (SQLite still refuses what it must); a write
// does not (Missed): made without the lock, it could land in the middle of
// another process's group of changes. Without a lock file (a folder the user
// may not write, where none was ever made) there is nothing to wait for.
class FileLock {
 public:
  explicit FileLock(int lockFd) {
    if (lockFd < 0) return;
    const Deadline until = Deadline::After(kLockWaitMs);
    while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || until.Expired()) {
        missed_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fd_ = lockFd;
  }
  ~FileLock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // True when another process kept the lock past the wait (or it failed).
  bool Missed() const { return missed_; }

 private:
  int fd_ = -1;
  bool missed_ = false;
};

int OpenLockFile(const std::string& path) {
  const std::string lockPath = path + "-lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A user who may only read the store still takes part in the locking.
  if (fd < 0) fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

SettingsStore::SettingsStore(const std::string& path) : path_(path) {
  // A machine-wide store lives in a folder that may not exist yet.
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) mkdir(path.substr(0, slash).c_str(), 0755);

  auto db = std::make_unique<Db>();
  if (sqlite3_open_v2(path.c_str(), &db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // The file may still be readable by a user who may not write it.
    sqlite3_close(db->handle);
    db->handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db->handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
      return;
  }
  sqlite3_busy_timeout(db->handle, kLockWaitMs);
  db->lockFd = OpenLockFile(path);
  {
    const FileLock file(db->lockFd);
    // A store written by an earlier version is in WAL mode: it goes back to
    // the rollback journal here, its log checkpointed into the file.
    db->Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
    db->Exec(kSchema);
  }
  db_ = std::move(db);
}

SettingsStore::~SettingsStore() = default;

namespace {
std::mutex g_machineLock;
std::unique_ptr<SettingsStore> g_machine;  // guarded by g_machineLock
}  // namespace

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
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_) return false;
  if (!db_->Exec("BEGIN IMMEDIATE")) return false;
  bool ok = db_->Exec("CREATE TABLE IF NOT EXISTS probe(x); DROP TABLE probe;");
  db_->Exec("ROLLBACK");
  return ok && sqlite3_db_readonly(db_->handle, "main") == 0;
}

bool SettingsStore::KeyExists(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_) return false;
  Statement st(db_->handle, "SELECT 1 FROM keys WHERE fold = ?1");
  return st.Ok() && st.Text(1, Fold(NormaliseKey(key))).Step() == SQLITE_ROW;
}

bool SettingsStore::CreateKey(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_ || file.Missed()) return false;
  return db_->Write([&] { return db_->EnsureKey(NormaliseKey(key)); });
}

bool SettingsStore::QueryValue(const std::string& key, const std::string& name, StoredValue& out) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_) return false;
  Statement st(db_->handle, "SELECT type, data FROM vals WHERE key_fold = ?1 AND name_fold = ?2");
  if (!st.Ok() || st.Text(1, Fold(NormaliseKey(key))).Text(2, Fold(name)).Step() != SQLITE_ROW) return false;
  out.type = static_cast<ValueType>(sqlite3_column_int64(st.Raw(), 0));
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.Raw(), 1));
  int n = sqlite3_column_bytes(st.Raw(), 1);
  out.data.assign(p, p + (p ? n : 0));
  return true;
}

bool SettingsStore::SetValue(const std::string& key, const std::string& name, const StoredValue& value) {
  return SetValue(key, name, value.type, value.data.data(), value.data.size());
}

bool SettingsStore::SetValue(const std::string& key, const std::string& name, ValueType type, const void* data,
                             std::size_t size) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_ || file.Missed()) return false;
  return db_->Write([&] { return db_->PutValue(NormaliseKey(key), name, type, data, size); });
}

bool SettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_ || file.Missed()) return false;
  return db_->Write([&] { return db_->RemoveValue(NormaliseKey(key), name) > 0; });
}

bool SettingsStore::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_ || file.Missed()) return false;
  return db_->Write([&] { return db_->RemoveKey(NormaliseKey(key)); });
}

bool SettingsStore::Apply(const std::vector<StoreChange>& changes) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  if (!db_ || file.Missed()) return false;
  return db_->Write([&] {
    for (const StoreChange& change : changes) {
      const std::string key = NormaliseKey(change.key);
      bool ok = false;
      switch (change.kind) {
        case StoreChange::Kind::SetValue:
          ok = db_->PutValue(key, change.name, change.value.type, change.value.data.data(), change.value.data.size());
          break;
        case StoreChange::Kind::DeleteValue:
          ok = db_->RemoveValue(key, change.name) >= 0;
          break;
        case StoreChange::Kind::DeleteKey:
          ok = db_->RemoveKey(key);
          break;
      }
      if (!ok) return false;
    }
    return true;
  });
}

std::vector<std::string> SettingsStore::SubKeys(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  std::vector<std::string> out;
  if (!db_) return out;
  std::string k = NormaliseKey(key);
  std::string prefix = Fold(k) + "\\";
  Statement st(db_->handle, "SELECT path FROM keys WHERE substr(fold, 1, length(?1)) = ?1 ORDER BY fold");
  if (!st.Ok()) return out;
  st.Text(1, prefix);
  while (st.Step() == SQLITE_ROW) {
    std::string path = reinterpret_cast<const char*>(sqlite3_column_text(st.Raw(), 0));
    std::string rest = path.substr(prefix.size());
    if (rest.find('\\') == std::string::npos) out.push_back(rest);
  }
  return out;
}

std::vector<std::string> SettingsStore::ValueNames(const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  const FileLock file(db_ ? db_->lockFd : -1);
  std::vector<std::string> out;
  if (!db_) return out;
  Statement st(db_->handle, "SELECT name FROM vals WHERE key_fold = ?1 ORDER BY name_fold");
  if (!st.Ok()) return out;
  st.Text(1, Fold(NormaliseKey(key)));
  while (st.Step() == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.Raw(), 0)));
  return out;
}

}  // namespace platform
