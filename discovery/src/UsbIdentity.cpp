#include "discovery/UsbIdentity.h"

XStringA UsbPathWithoutPlace(const XStringA& path) {
  XStringA lower = path;
  lower.MakeLower();
  const int pid = lower.Find("pid_");
  if (pid < 0) return lower;
  const int first = lower.Find('#', pid);
  const int next = first < 0 ? -1 : lower.Find('#', first + 1);
  const int amp = first < 0 ? -1 : lower.Find('&', first + 1);
  if (amp < 0 || next < 0 || amp > next) return lower;
  return lower.Left(amp) + lower.Mid(next);
}

CUsbIdentity::CUsbIdentity(const XStringA& path, const std::string& place)
    : path_(path), base_(UsbPathWithoutPlace(path)), place_(place) {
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
