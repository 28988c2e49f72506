#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/IoStatus.h"

namespace platform {

// The kinds of USB interface the program looks at.
enum class UsbInterfaceClass {
  Hid,      // HID interfaces, through their hidraw nodes (/dev/hidrawN)
  Printer,  // printer-class interfaces (class 07) of the usblp driver (/dev/usb/lpN)
};

// One USB interface present on the machine.
struct UsbInterface {
  // The device interface path, all lower case:
  //   \\?\usb#vid_VVVV&pid_PPPP&mi_NN#INSTANCE#usblp    printer class
  //   \\?\hid#vid_VVVV&pid_PPPP&mi_NN#INSTANCE#hidraw   HID
  // VVVV and PPPP are the vendor and product ids, NN the interface number.
  // INSTANCE is the device's serial number (letters, digits, "-", "_" and
  // "."; any other character becomes "_"), or for a device without one its
  // place on the bus ("1-1.2"): a printer keeps its path when it is plugged
  // in again. When present interfaces would share a path (two printers of
  // one model that report the same serial number), each adds "&" and its
  // place on the bus to the serial number ("sn0001&1-1.2"), so two printers
  // never share one. The ids are the four characters after "vid_" and
  // "pid_"; INSTANCE lies between the first "#" after "pid_" and the next "#".
  std::string path;
  std::string node;       // the device node, for example /dev/usb/lp0
  std::string vendorId;   // four lower-case hexadecimal digits
  std::string productId;  // four lower-case hexadecimal digits
  std::string place;      // the USB device's place on the bus ("1-1.2"), as sysfs names it
};

// The interfaces of one class present now, ordered by the number of their
// node (lp0, lp1, ...). Reads a few small sysfs files; never opens a device
// and never blocks on one. Any thread. The sysfs root and the device folder
// are those of the serial lookups: "/sys" and "/dev", or the folders named
// by VELMARA_SYSFS_ROOT and VELMARA_DEV_ROOT.
std::vector<UsbInterface> EnumerateUsbInterfaces(UsbInterfaceClass kind);

// Visits the interfaces in order, block by block as the device lists are
// walked: the first block ends before index firstBlockEnd, each next one
// is twice as long. After a block in which done() holds, or at the last
// interface, the walk stops.
void VisitUsbInterfacesInBlocks(const std::vector<UsbInterface>& interfaces, std::size_t firstBlockEnd,
                                const std::function<void(const UsbInterface&)>& visit,
                                const std::function<bool()>& done);

// Opens the node for reading and writing (non-blocking, no controlling
// terminal) and closes it at once. Ok when it opened, or when this process
// already holds it open through a UsbDevice (counted as opening without a
// second open: the usblp driver lets only one open at a time, and the
// program's own port must not hide its printer from itself). Otherwise the
// open's failure: Denied when the user lacks the rights, Busy when another
// program holds it, NotFound, Gone or Failed. Never blocks. Any thread.
IoStatus TryOpenUsbNode(const std::string& node);

// The device node a path names: for a device interface path (any case) the
// node of the present interface with that path; a path that begins with "/"
// is a device node already and is returned as it stands. "" when the
// interface is not present. Any thread.
std::string UsbNodeOf(const std::string& path);

// The device interface path of the present interface whose node is the same
// file as node; "" when none is. Any thread.
std::string UsbInterfacePathOfNode(const std::string& node);

}  // namespace platform
