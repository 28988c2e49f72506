#pragma once
#include <string>
#include <vector>

namespace platform {

// Device paths of the USB printer-class interfaces present on the machine,
// in interface order: the kernel's USB printer devices (usblp, class 7)
// listed by sysfs under class/usbmisc as lp0, lp1, ... and opened through
// their device nodes (/dev/usb/lp0, ...). Ordered by the number after "lp".
//
// The sysfs root is the folder named by VELMARA_SYSFS_ROOT (default "/sys")
// and device nodes are looked up under VELMARA_DEV_ROOT (default "/dev"), so
// tests can point both at a fake tree. Reads a few small sysfs files; never
// blocks on a device.
std::vector<std::string> EnumerateUsbPrinterPaths();

// Opens the device for reading and writing (non-blocking, no controlling
// terminal) and closes it at once. False when it cannot be opened, for
// example because another program holds it (the usblp driver lets only one
// program open a printer at a time). Never blocks.
bool CanOpenDevice(const std::string& path);

}  // namespace platform
