#include "discovery/UsbIdentity.h"

namespace {

// Where the place part of a path lies: from its "&" up to the "#" after it;
// false when the path has none.
bool PlacePart(const XStringA& lower, int& amp, int& next) {
  const int pid = lower.Find("pid_");
  if (pid < 0) return false;
  const int first = lower.Find('#', pid);
  next = first < 0 ? -1 : lower.Find('#', first + 1);
  amp = first < 0 ? -1 : lower.Find('&', first + 1);
  return amp >= 0 && next >= 0 && amp < next;
}

}  // namespace

XStringA UsbPathWithoutPlace(const XStringA& path) {
  XStringA lower = path;
  lower.MakeLower();
  int amp = 0, next = 0;
  if (!PlacePart(lower, amp, next)) return lower;
  return lower.Left(amp) + lower.Mid(next);
}

CUsbIdentity::CUsbIdentity(const XStringA& path, const std::string& place)
    : path_(path), base_(UsbPathWithoutPlace(path)), place_(place) {
  // A path stored with its place part names that place, also once the
  // printer is alone there and its path has lost the part.
  int amp = 0, next = 0;
  XStringA lower = path;
  lower.MakeLower();
  if (place_.empty() && PlacePart(lower, amp, next)) place_ = lower.Mid(amp + 1, next - amp - 1).Str();
  // Device interface paths are compared in lower case; a device node is a
  // file name and stays as it is.
  if (!path_.StartsWith("/")) path_.MakeLower();
  placeBinding_ = base_ != path_;
}

const platform::UsbInterface* CUsbIdentity::Find(const std::vector<platform::UsbInterface>& present) {
  const platform::UsbInterface* inPlace = nullptr;
  const platform::UsbInterface* samePath = nullptr;
  int twins = 0;
  for (const platform::UsbInterface& i : present) {
    const XStringA path(i.path);
    if (UsbPathWithoutPlace(path) != base_) continue;
    ++twins;
    if (!place_.empty() && i.place == place_) inPlace = &i;
    if (path == path_) samePath = &i;
  }
  // Not yet placed (the first open): the interface of the path.
  if (place_.empty() && samePath != nullptr) inPlace = samePath;
  if (inPlace != nullptr) {
    place_ = inPlace->place;
    if (twins > 1 || XStringA(inPlace->path) != base_) placeBinding_ = true;
    return inPlace;
  }
  if (placeBinding_ || samePath == nullptr || twins > 1) return nullptr;
  place_ = samePath->place;
  return samePath;
}

const platform::UsbInterface* CUsbIdentity::FindInPlace(const std::vector<platform::UsbInterface>& present) const {
  for (const platform::UsbInterface& i : present) {
    const XStringA path(i.path);
    if (place_.empty() ? path == path_ : (i.place == place_ && UsbPathWithoutPlace(path) == base_)) return &i;
  }
  return nullptr;
}
