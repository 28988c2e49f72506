/*
 * Matches USB device interface paths against a filter of "vid_xxxx&pid_yyyy" entries. AddFindList
 * and AddFilterTable build the entries, turning empty ids into the "0000" wildcard. CheckFilter
 * takes the vendor and product ids from a path and tries each entry in order. When no entry
 * matches, it accepts the path only if the path's serial part appears in serials_.
 */
#include "discovery/FindUsbList.h"

namespace {

constexpr char kWildcard[] = "0000";

// Four characters after marker, "" when the marker is absent or the text ends
// before four characters follow.
XStringA FourAfter(const XStringA& path, const char* marker) {
  XStringA lower = path;
  lower.MakeLower();
  const int at = lower.Find(marker);
  if (at < 0) return XStringA();
  // The marker is four characters long, so the id starts right after it: in
  // "usb#vid_04b8&pid_0202" the "vid_" is at 4, so from is 8 and the result is "04b8". The
  // lower-case copy has the same length, so its indexes also fit path.
  const int from = at + 4;
  if (from + 4 > path.GetLength()) return XStringA();
  return path.Mid(from, 4);
}

// A part of a filter entry: lower case, with its prefix.
XStringA EntryPart(const XStringA& value, const char* prefix) {
  XStringA part = value;
  part.MakeLower();
  // An empty id becomes the wildcard: ("", "0202") gives "vid_0000&pid_0202", which matches any
  // vendor with product 0202.
  if (part.IsEmpty()) part = kWildcard;
  // A value that already has the prefix is not prefixed again.
  if (!part.StartsWith(prefix)) part = XStringA(prefix) + part;
  return part;
}

bool SameId(const XStringA& a, const XStringA& b) {
  // An empty id from the path never matches, so a path without "vid_" fails every entry that names
  // a vendor.
  return !a.IsEmpty() && a.CompareNoCase(b) == 0;
}

}  // namespace

XStringA UsbPathVendorId(const XStringA& path) {
  return FourAfter(path, "vid_");
}

XStringA UsbPathProductId(const XStringA& path) {
  return FourAfter(path, "pid_");
}

XStringA UsbPathSerialPart(const XStringA& path) {
  XStringA lower = path;
  lower.MakeLower();
  const int pid = lower.Find("pid_");
  if (pid < 0) return XStringA();
  // The search for '#' starts at "pid_": "...pid_0202#sn01#{x}" gives "sn01".
  const int first = path.Find('#', pid);
  if (first < 0) return XStringA();
  const int next = path.Find('#', first + 1);
  if (next < 0) return XStringA();
  return path.Mid(first + 1, next - first - 1);
}

void CFindUsbList::AddFindList(const XStringA& vendorId, const XStringA& productId) {
  const XStringA entry = EntryPart(vendorId, "vid_") + "&" + EntryPart(productId, "pid_");
  std::lock_guard<std::mutex> hold(addLock_);
  // An entry already present is not added again, so running AddFilterTable twice keeps one copy of
  // each row.
  if (filter_.Find(entry.c_str()) < 0) filter_.Add(entry);
}

void CFindUsbList::AddFilterTable() {
  for (const UsbIdPair& row : kUsbFilterTable) AddFindList(row.vendorId, row.productId);
}

bool CFindUsbList::CheckFilter(const XStringA& path) const {
  const XStringA vendor = UsbPathVendorId(path);
  const XStringA product = UsbPathProductId(path);
  for (int i = 0; i < filter_.GetCount(); ++i) {
    const XStringA entry = filter_.GetAt(i);
    // "vid_xxxx&pid_yyyy": vendor at 4..7, product at 13..16.
    const XStringA entryVendor = entry.Mid(4, 4);
    const XStringA entryProduct = entry.Mid(13, 4);
    const bool anyVendor = entryVendor == kWildcard;
    const bool anyProduct = entryProduct == kWildcard;
    bool match = false;
    if (anyVendor && anyProduct) {
      match = true;
    } else if (anyVendor) {
      match = SameId(product, entryProduct);
    } else if (anyProduct) {
      match = SameId(vendor, entryVendor);
    } else {
      match = SameId(vendor, entryVendor) && SameId(product, entryProduct);
    }
    if (match) return true;
  }
  const XStringA serial = UsbPathSerialPart(path);
  return !serial.IsEmpty() && serials_.Find(serial.c_str(), true) >= 0;
}
