/*
 * Watches registered USB devices from its own thread and calls each watch's callback when its
 * device comes or goes. Register adds or replaces a watch by path and resumes the thread. Every
 * kIntervalMs, RunOnce lists the HID and printer interfaces, finds each watched device through its
 * CUsbIdentity and tries to open it. An empty watch map suspends the thread until the next
 * Register.
 */
#include "discovery/UsbObserver.h"

#include <vector>

#include "foundation/BoundedLock.h"

CUsbObserver::CUsbObserver() {
  SetName("CUsbObserver");
  SetInterval(kIntervalMs);
  // The thread starts at once; with no watch yet, its first pass suspends it.
  Start();
}

CUsbObserver::~CUsbObserver() {
  {
    BoundedLock hold(lock_, BoundedLock::kDefaultTimeoutMs, "CUsbObserver::~CUsbObserver");
    watches_.clear();
  }
  StopThread();
}

void CUsbObserver::Register(const XStringA& path, Callback callback, bool present, const std::string& place) {
  BoundedLock hold(lock_, BoundedLock::kDefaultTimeoutMs, "CUsbObserver::Register");
  auto entry = std::make_unique<WatchEntry>();
  entry->identity = CUsbIdentity(path, place);
  // present is the state the caller already knows, so the callback fires only on a change from it.
  entry->present = present;
  entry->callback = std::move(callback);
  // A second Register for the same path replaces the earlier watch and its callback.
  watches_[path.Str()] = std::move(entry);
  // Under the lock: a pass that finds the map empty suspends under it too,
  // so this resume can never come before that suspend.
  Resume();
}

void CUsbObserver::Unregister(const XStringA& path) {
  BoundedLock hold(lock_, BoundedLock::kDefaultTimeoutMs, "CUsbObserver::Unregister");
  auto it = watches_.find(path.Str());
  if (it == watches_.end()) return;
  it->second->callback = nullptr;
  watches_.erase(it);
}

int CUsbObserver::WatchCount() {
  BoundedLock hold(lock_, BoundedLock::kDefaultTimeoutMs, "CUsbObserver::WatchCount");
  return static_cast<int>(watches_.size());
}

void CUsbObserver::RunOnce() {
  BoundedLock hold(lock_, BoundedLock::kDefaultTimeoutMs, "CUsbObserver::RunOnce");
  if (watches_.empty()) {
    Suspend();
    return;
  }
  // Every interface of both classes, filtered or not; only a watched
  // printer is opened on trial.
  std::vector<platform::UsbInterface> interfaces = platform::EnumerateUsbInterfaces(platform::UsbInterfaceClass::Hid);
  for (platform::UsbInterface& i : platform::EnumerateUsbInterfaces(platform::UsbInterfaceClass::Printer)) {
    interfaces.push_back(std::move(i));
  }
  for (auto& [key, entry] : watches_) {
    if (m_bTerminateThread.load()) break;
    platform::UsbInterface where;
    // A path that begins with "/" is a device node and is opened as it stands, without a search.
    if (entry->identity.Path().StartsWith("/")) {
      where.node = entry->identity.Path().Str();
    } else if (const platform::UsbInterface* found = entry->identity.Find(interfaces)) {
      where = *found;
    }
    // Present means found and openable, so a device that is found but cannot be opened counts as
    // gone.
    const bool present = !where.node.empty() && platform::TryOpenUsbNode(where.node).Ok();
    if (present == entry->present) continue;
    // The interface is passed only on arrival; a departure gets an empty one.
    if (entry->callback) entry->callback(present, present ? where : platform::UsbInterface());
    entry->present = present;
  }
}
