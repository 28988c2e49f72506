#pragma once
#include <mutex>

#include "foundation/XSingleton.h"
#include "foundation/XString.h"
#include "foundation/XStringAList.h"

// A USB vendor id and product id, four hexadecimal digits each; "0000" in
// either place matches any id.
struct UsbIdPair {
  const char* vendorId;
  const char* productId;
};

// The maker's USB vendor id.
inline constexpr char kMakerUsbVendorId[] = "3a5c";

// The USB devices the program looks for, in the order the filter is built:
// every product of the maker, then four printers sold under partners' names.
inline constexpr UsbIdPair kUsbFilterTable[] = {
    {kMakerUsbVendorId, "0000"},
    {"3b21", "0101"},  // partner label printer
    {"3b21", "0102"},  // partner mobile label printer
    {"3c07", "2001"},  // partner receipt printer
    {"3d44", "0a10"},  // partner kiosk printer
};

// Parts of a device interface path: the four characters after "vid_" and
// after "pid_" ("" when absent or cut short), and the serial part between the
// first "#" after "pid_" and the next "#" ("" when there is none).
XStringA UsbPathVendorId(const XStringA& path);
XStringA UsbPathProductId(const XStringA& path);
XStringA UsbPathSerialPart(const XStringA& path);

// The vendor and product filter of the USB enumeration: entries
// "vid_xxxx&pid_yyyy" (lower case), and an allow list of serial parts (empty
// in this program). One instance per process, created on first use, gone at
// process exit. Thread-safe: the port's hot-plug observers use it from their
// own threads.
class CFindUsbList : public XSingleton<CFindUsbList> {
 public:
  // The filter table is installed at once: a path is checked against the
  // same entries whether or not an enumeration has run yet in this process.
  CFindUsbList() { AddFilterTable(); }
  ~CFindUsbList() override = default;

  // Adds "vid_<vendor>&pid_<product>" unless present. Each part is lower-cased
  // and given its prefix when missing; an empty part is "0000".
  void AddFindList(const XStringA& vendorId, const XStringA& productId);
  // Installs every row of kUsbFilterTable (idempotent).
  void AddFilterTable();
  // True when the path's ids match an entry (the first match decides) or its
  // serial part is in the allow list (compared without regard to case).
  bool CheckFilter(const XStringA& path) const;

  const XStringAList& FilterList() const { return filter_; }
  XStringAList& SerialAllowList() { return serials_; }

 private:
  std::mutex addLock_;  // makes AddFindList's look-up and append one step
  XStringAList filter_;
  XStringAList serials_;
};
