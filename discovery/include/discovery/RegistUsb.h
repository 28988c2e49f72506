#pragma once
#include <string>
#include <vector>

#include "foundation/XString.h"
#include "platform/UsbPrinters.h"

// One USB device found by CRegistUsb.
struct UsbDeviceRecord {
  int instance = 0;    // 1 + the records already listed with the same product id
  XStringA path;       // device interface path, lower case
  XStringA name;       // "USB%02d:" with the record's 1-based position
  XStringA productId;  // the 4 characters after "pid_" in the path
  XStringA vendorId;   // the 4 characters after "vid_" in the path
  XStringA serial;     // between the first "#" after "pid_" and the next "#"
  std::string node;    // the device node the path stands for
};

// A snapshot of the USB devices of interest that are plugged in now and can
// be opened. Users build a fresh one for every question: set the use-filter
// flag, Enumerate both classes (EnumerateAll), ask, discard.
//
// Enumerate reads sysfs and opens each accepted device once to check it is
// usable (a device held by another program, or one the user has no rights
// to, is not recorded; the latter are kept in RefusedPaths). It never blocks
// on a device. One thread per object; any thread.
class CRegistUsb {
 public:
  // Installs the filter table in the CFindUsbList singleton.
  CRegistUsb();

  void SetUseFilter(bool use) { useFilter_ = use; }
  bool GetUseFilter() const { return useFilter_; }

  // Adds the records of the present devices of that class.
  void Enumerate(platform::UsbInterfaceClass kind);
  // The HID interfaces, then the printer-class interfaces.
  void EnumerateAll();

  // Every recorded path, in list order.
  std::vector<XStringA> GetPaths() const;
  // The paths of every record whose product id (or serial part) equals the
  // text without regard to case, joined with "|"; "" when none.
  XStringA FindByProductId(const XStringA& productId) const;
  XStringA FindBySerial(const XStringA& serial) const;

  const std::vector<UsbDeviceRecord>& Records() const { return records_; }
  // Accepted paths that could not be opened for lack of rights.
  const std::vector<XStringA>& RefusedPaths() const { return refused_; }

 private:
  bool CheckUsbDevicePath(const XStringA& path) const;
  void Record(const XStringA& path, const std::string& node);

  bool useFilter_ = false;
  std::vector<UsbDeviceRecord> records_;
  std::vector<XStringA> refused_;
};
