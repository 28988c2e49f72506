#pragma once
#include <string>
#include <vector>

#include "foundation/XString.h"
#include "platform/UsbPrinters.h"

// The device interface path without the place on the bus that tells printers
// with one serial number apart ("...#sn0001&1-2#usblp" -> "...#sn0001#usblp").
XStringA UsbPathWithoutPlace(const XStringA& path);

// The one physical printer an open USB port talks to: the path it was opened
// by and the place on the bus where it was found. A port never moves to
// another printer:
// - the printer that stays in its place is found there, even when its path
//   gains or loses the place part because a printer with the same serial
//   number came or went;
// - a printer plugged in at another place is taken for it only when its
//   path is the port's own and no printer with the same serial number was
//   ever seen beside it (a path with a place part, or a second printer of
//   that path, makes the place binding for good).
// A pure rule over a list of present interfaces; one thread per object.
class CUsbIdentity {
 public:
  CUsbIdentity() = default;
  CUsbIdentity(const XStringA& path, const std::string& place);

  // The present interface that is this printer (an element of present),
  // nullptr when none is. A printer found at a new place is followed there.
  const platform::UsbInterface* Find(const std::vector<platform::UsbInterface>& present);
  // The same, but only at the place where it was found last (or, before it
  // has a place, by its path): for a reopen that must not follow the printer.
  const platform::UsbInterface* FindInPlace(const std::vector<platform::UsbInterface>& present) const;

  const XStringA& Path() const { return path_; }
  const std::string& Place() const { return place_; }

 private:
  XStringA path_;
  XStringA base_;
  std::string place_;
  bool placeBinding_ = false;
};
