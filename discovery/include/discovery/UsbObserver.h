#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "discovery/UsbIdentity.h"
#include "foundation/XString.h"
#include "foundation/XThread.h"
#include "platform/UsbPrinters.h"

// Tells an open USB port when its device is unplugged and plugged in again.
// A worker thread ("CUsbObserver", started with the object) walks the USB
// interfaces every 100 ms while at least one device path is registered, and
// calls each registered callback once for every change in the presence of
// its printer. With nothing registered the thread suspends itself until the
// next Register.
//
// Every registered printer is watched, whether or not the vendor and
// product filter holds it: the filter chooses what the port names list,
// not what an open port is told. A printer is present while its interface
// is there (see CUsbIdentity: the same physical printer, never another one
// with the same serial number) and can be opened (the port's own open
// counts).
//
// Threading: Register and Unregister run on the port's caller thread.
// Callbacks run on the observer's thread while it holds the watch lock, so
// once Unregister has returned no callback for that path runs or will run;
// a callback must not call Register or Unregister of its own observer.
class CUsbObserver : public XThread {
 public:
  static constexpr int kIntervalMs = 100;
  // Called with the new presence of the registered printer and, when it is
  // present, the interface where it was found (empty when absent).
  using Callback = std::function<void(bool present, const platform::UsbInterface& where)>;

  CUsbObserver();
  ~CUsbObserver() override;
  CUsbObserver(const CUsbObserver&) = delete;
  CUsbObserver& operator=(const CUsbObserver&) = delete;

  // Watches the printer of path (replacing an entry for the same path),
  // found at place on the bus when the caller knows it (see CUsbIdentity); a
  // path beginning with "/" is a device node, present while it opens. The
  // entry starts with the presence given: absent by default, so the first
  // pass reports a printer that is plugged in; a port that has just opened
  // the printer says present, so that a printer gone before the first pass
  // is still reported gone. Resumes the thread when it is suspended.
  void Register(const XStringA& path, Callback callback, bool present = false, const std::string& place = {});
  // Forgets the path; no callback for it comes afterwards.
  void Unregister(const XStringA& path);
  int WatchCount();

 protected:
  // One pass: enumerate, compare, call back (or suspend when idle).
  void RunOnce() override;

 private:
  struct WatchEntry {
    CUsbIdentity identity;
    bool present = false;
    Callback callback;
  };

  std::timed_mutex lock_;                                       // guards watches_; waits bounded (BoundedLock)
  std::map<std::string, std::unique_ptr<WatchEntry>> watches_;  // by path
};
