#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/XString.h"
#include "foundation/XThread.h"

// Tells an open USB port when its device is unplugged and plugged in again.
// A worker thread ("CUsbObserver", started with the object) re-enumerates the
// USB devices of interest (CRegistUsb with the filter) every 100 ms while at
// least one device path is registered, and calls each registered callback
// once for every change in the presence of its path. With nothing registered
// the thread suspends itself until the next Register.
//
// Threading: Register and Unregister run on the port's caller thread.
// Callbacks run on the observer's thread while it holds the watch lock, so
// once Unregister has returned no callback for that path runs or will run;
// a callback must not call Register or Unregister of its own observer.
class CUsbObserver : public XThread {
 public:
  static constexpr int kIntervalMs = 100;
  // Called with the new presence of the registered path.
  using Callback = std::function<void(bool present)>;

  CUsbObserver();
  ~CUsbObserver() override;
  CUsbObserver(const CUsbObserver&) = delete;
  CUsbObserver& operator=(const CUsbObserver&) = delete;

  // Watches path (replacing an entry for the same path). The entry starts
  // with the presence given: absent by default, so the first pass reports a
  // device that is plugged in; a caller that has just opened the device
  // says present, so that a device gone before the first pass (up to 100 ms
  // later) is still reported gone. Resumes the thread when it is suspended.
  void Register(const XStringA& path, Callback callback, bool present = false);
  // Forgets the path; no callback for it comes afterwards.
  void Unregister(const XStringA& path);
  int WatchCount();

 protected:
  // One pass: enumerate, compare, call back (or suspend when idle).
  void RunOnce() override;

 private:
  struct WatchEntry {
    XStringA path;
    bool present = false;
    Callback callback;
  };

  std::timed_mutex lock_;                                       // guards watches_; waits bounded (BoundedLock)
  std::map<std::string, std::unique_ptr<WatchEntry>> watches_;  // by path
};
