#include "discovery/UsbObserver.h"

#include "discovery/FindUsbList.h"
#include "discovery/RegistUsb.h"
#include "foundation/BoundedLock.h"

CUsbObserver::CUsbObserver() {
  // The filter singleton is made here, on the caller's thread, before any
  // observer thread can ask for it.
  CFindUsbList::GetInstance();
  SetName("CUsbObserver");
  SetInterval(kIntervalMs);
  Start();
}

CUsbObserver::~CUsbObserver() {
  {
    BoundedLock hold(lock_, BoundedLock::kDefaultTimeoutMs, "CUsbObserver::~CUsbObserver");
    watches_.clear();
  }
  StopThread();
}

void CUsbObserver::Register(const XStringA& path, Callback callback, bool present) {
  BoundedLock hold(lock_, BoundedLock::kDefaultTimeoutMs, "CUsbObserver::Register");
  auto entry = std::make_unique<WatchEntry>();
  entry->path = path;
  entry->present = present;
  entry->callback = std::move(callback);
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
  CRegistUsb usb;
  usb.SetUseFilter(true);
  usb.EnumerateAll();
  for (auto& [key, entry] : watches_) {
    if (m_bTerminateThread.load()) break;
    bool present = false;
    for (const UsbDeviceRecord& r : usb.Records()) {
      if (r.path == entry->path) {
        present = true;
        break;
      }
    }
    if (present == entry->present) continue;
    if (entry->callback) entry->callback(present);
    entry->present = present;
  }
}
