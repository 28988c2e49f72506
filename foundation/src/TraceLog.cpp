/*
 * Keeps a process-wide table of trace channels, each with a level, a base name and its current
 * file, and appends text lines or raw byte dumps to those files inside one shared log folder.
 * Write, Dump and DumpMasked check the channel's level and pass the bytes to AppendRotating, which
 * starts a new file once the current one is too big or too old. The table sits behind a shared
 * mutex, while a separate mutex serialises file work, so no table lock is held during disk access.
 * WriteFatal needs no registered channel.
 */
#include "foundation/TraceLog.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TraceLogTesting.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/SecureWipe.h"

namespace {

struct TraceInfo {
  int level = 0;
  XStringA name;
  XStringA fileName;           // current file inside the log folder; "" until the first line
  std::int64_t startedAt = 0;  // when this process started that file
};

// The process-wide trace state. "Deleting the singleton" when the last
// channel goes means forgetting the folder, so the next registration picks
// it again.
struct TraceState {
  std::shared_mutex lock;
  // Register's emplace never overwrites, so a second registration of a channel keeps its first
  // level.
  std::unordered_map<int, int> levels;                 // guarded by lock
  std::map<int, std::unique_ptr<TraceInfo>> channels;  // guarded by lock
  XStringA folder;                                     // guarded by lock
  std::mutex fileLock;                                 // one file operation at a time within this process
};

TraceState& State() {
  static TraceState* s = new TraceState();  // never destroyed: logging may run during exit
  return *s;
}

// Added to the wall clock for file names and rotation age only; LinePrefix reads the local time
// directly, so line time stamps are not shifted.
std::atomic<std::int64_t> g_clockOffset{0};

std::int64_t Now() {
  return platform::EpochSeconds() + g_clockOffset.load();
}

// Builds name_MMDD_HHMM.ext from the shifted clock, each field two digits, so the name has minute
// resolution.
XStringA MakeFileName(const XStringA& name, const char* ext) {
  platform::LocalTime t = platform::LocalTimeOf(Now());
  XStringA s;
  s.Format("%@_%02d%02d_%02d%02d.%s", name, t.month, t.day, t.hour, t.minute, ext);
  return s;
}

// The folder rule: "" means "Log"; a relative folder sits beside the program.
// Absolute as the system reads paths: /var/log, or C:\Logs on Windows.
XStringA ChooseFolder(const XStringA& requested) {
  XStringA f = requested.IsEmpty() ? XStringA("Log") : requested;
  if (std::filesystem::path(f.Str()).is_absolute()) return f;
  // Only a relative folder gets here: trailing slashes or backslashes go, keeping at least one
  // character, so "logs//" becomes "logs" before ProgramFolder and the separator are put in front.
  while (f.GetLength() > 1 && (f[f.GetLength() - 1] == '/' || f[f.GetLength() - 1] == '\\'))
    f = f.Left(f.GetLength() - 1);
  XStringA path;
  path.Format("%s%c%@", platform::ProgramFolder().c_str(), platform::kPathSeparator, f);
  return path;
}

// Appends data to the channel's current file, starting a new file when the
// current one is too big or too old. Returns the file name used.
XStringA AppendRotating(const XStringA& folder, const XStringA& name, XStringA fileName, std::int64_t& startedAt,
                        const char* ext, const void* data, std::size_t n) {
  // Held for the whole check-and-append, so two threads cannot both decide to rotate the same
  // file.
  std::lock_guard<std::mutex> g(State().fileLock);
  if (fileName.IsEmpty()) {
    fileName = MakeFileName(name, ext);
    startedAt = Now();
  }
  platform::MakeFolder(folder.c_str());
  std::string path = folder.Str() + platform::kPathSeparator + fileName.Str();
  platform::FileFacts facts;
  if (platform::GetFileFacts(path, facts)) {
    // Age counts from the earlier of the file's creation time and when this process started it; a
    // startedAt of 0 means creation time alone.
    std::int64_t created = std::min(facts.createdEpochSeconds, startedAt ? startedAt : facts.createdEpochSeconds);
    // Integer division rounds down: with a limit of 4, a size of 4194304 bytes gives 4 and
    // rotates, 4194303 gives 3 and does not.
    bool tooBig = facts.size / 1048576u >= static_cast<std::uint64_t>(CTraceLog::kMaxFileSizeMb);
    bool tooOld = Now() - created > static_cast<std::int64_t>(CTraceLog::kMaxFileAgeHours) * 3600;
    if (tooBig || tooOld) {
      fileName = MakeFileName(name, ext);
      startedAt = Now();
      path = folder.Str() + platform::kPathSeparator + fileName.Str();
    }
  }
  platform::AppendToFile(path, data, n);
  return fileName;
}

XStringA LinePrefix(const XStringA& op, int line, bool error) {
  platform::LocalTime t = platform::LocalTimeNow();
  XStringA prefix;
  prefix.Format("%@(%d) : ", op, line);
  XStringA s;
  // Line layout is "(HH:MM:SS.mmm) op(line) : ", then "<ERROR> " for errors, then the message.
  s.Format("(%02d:%02d:%02d.%03d) %@ ", t.hour, t.minute, t.second, t.millisecond, prefix);
  if (error) s += "<ERROR> ";
  return s;
}

}  // namespace

void CTraceLog::Register(int channel, int level, const XStringA& name, const XStringA& folder) {
  TraceState& st = State();
  std::unique_lock<std::shared_mutex> g(st.lock);
  // Only the first registration after the state was empty picks the folder; later folder arguments
  // are ignored until the last channel unregisters.
  if (st.folder.IsEmpty()) st.folder = ChooseFolder(folder);
  if (st.channels.find(channel) == st.channels.end()) {
    auto info = std::make_unique<TraceInfo>();
    info->level = level;
    info->name = name;
    // A trailing .exe is dropped in any case: "Tool.EXE" becomes "Tool".
    if (info->name.GetLength() >= 4 && info->name.Right(4).CompareNoCase(".exe") == 0)
      info->name = info->name.Left(info->name.GetLength() - 4);
    st.channels.emplace(channel, std::move(info));
  }
  st.levels.emplace(channel, level);
}

void CTraceLog::Unregister(int channel) {
  TraceState& st = State();
  std::unique_lock<std::shared_mutex> g(st.lock);
  st.channels.erase(channel);
  st.levels.erase(channel);
  if (st.channels.empty()) {
    st.levels.clear();
    st.folder.Empty();
  }
}

bool CTraceLog::IsRegistered(int channel) {
  TraceState& st = State();
  std::shared_lock<std::shared_mutex> g(st.lock);
  return st.channels.count(channel) != 0;
}

bool CTraceLog::Wants(int channel, int minLevel) {
  TraceState& st = State();
  std::shared_lock<std::shared_mutex> g(st.lock);
  auto it = st.levels.find(channel);
  // An unknown channel is never wanted.
  return it != st.levels.end() && it->second >= minLevel;
}

namespace {

// Appends to a registered channel's file when its level reaches minLevel,
// and remembers the file name used (rotation may have changed it).
void AppendToChannel(int channel, int minLevel, const char* ext, const void* data, std::size_t n) {
  TraceState& st = State();
  XStringA folder, name, fileName;
  std::int64_t startedAt = 0;
  {
    // Only copies are taken under the shared lock; the append then runs without it, so other
    // threads can register or read meanwhile.
    std::shared_lock<std::shared_mutex> g(st.lock);
    auto lv = st.levels.find(channel);
    auto ch = st.channels.find(channel);
    if (lv == st.levels.end() || lv->second < minLevel || ch == st.channels.end()) return;
    folder = st.folder;
    name = ch->second->name;
    fileName = ch->second->fileName;
    startedAt = ch->second->startedAt;
  }
  XStringA used = AppendRotating(folder, name, fileName, startedAt, ext, data, n);
  // The channel may have been unregistered during the append, and then the name is dropped;
  // otherwise it is stored, with its start time, only when it changed.
  std::unique_lock<std::shared_mutex> g(st.lock);
  auto ch = st.channels.find(channel);
  if (ch != st.channels.end() && ch->second->fileName != used) {
    ch->second->fileName = used;
    ch->second->startedAt = startedAt;
  }
}

}  // namespace

void CTraceLog::Write(int channel, int minLevel, bool error, const XStringA& op, int line, const XStringA& msg) {
  XStringA text = LinePrefix(op, line, error);
  text += msg;
  text += "\r\n";
  AppendToChannel(channel, minLevel, "log", text.c_str(), static_cast<std::size_t>(text.GetLength()));
}

void CTraceLog::WriteFatal(const XStringA& op, int line, const XStringA& msg) {
  TraceState& st = State();
  XStringA folder;
  {
    std::unique_lock<std::shared_mutex> g(st.lock);
    // A fatal line can come before any registration, so the default folder is chosen here and kept
    // for later registrations.
    if (st.folder.IsEmpty()) st.folder = ChooseFolder(XStringA());
    folder = st.folder;
  }
  XStringA text = LinePrefix(op, line, true);
  text += msg;
  text += "\r\n";
  std::int64_t startedAt = 0;
  // An empty file name makes AppendRotating build a fresh name from "fatal" on every call; calls
  // within one minute share the file.
  AppendRotating(folder, "fatal", XStringA(), startedAt, "log", text.c_str(),
                 static_cast<std::size_t>(text.GetLength()));
}

void CTraceLog::Dump(int channel, const void* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  AppendToChannel(channel, 1, "bin", bytes, static_cast<std::size_t>(length));
}

void CTraceLog::DumpMasked(int channel, const void* bytes, int length, int first, int count) {
  if (bytes == nullptr || length <= 0) return;
  // Masks [max(0, first), min(length, first + count)): length 10, first 2, count 3 masks 2 to 4;
  // first -2, count 5 masks 0 to 2. long long keeps first + count from overflowing.
  const long long from = std::max(0, first);
  const long long to = std::min<long long>(length, count > 0 ? static_cast<long long>(first) + count : 0);
  // An empty range, including any count of 0 or less, dumps the bytes as given.
  if (from >= to) {
    Dump(channel, bytes, length);
    return;
  }
  std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(bytes),
                                 static_cast<const std::uint8_t*>(bytes) + length);
  std::fill(copy.begin() + from, copy.begin() + to, static_cast<std::uint8_t>('*'));
  Dump(channel, copy.data(), length);
  // The copy still holds the bytes outside the range, so it is wiped before the vector frees it.
  platform::SecureZero(copy.data(), copy.size());
}

XStringA CTraceLog::Folder() {
  TraceState& st = State();
  std::shared_lock<std::shared_mutex> g(st.lock);
  return st.folder;
}

XStringA CTraceLog::FileNameOf(int channel) {
  TraceState& st = State();
  std::shared_lock<std::shared_mutex> g(st.lock);
  auto ch = st.channels.find(channel);
  return ch == st.channels.end() ? XStringA() : ch->second->fileName;
}

void detail::SetTraceClockOffset(std::int64_t seconds) {
  g_clockOffset = seconds;
}
