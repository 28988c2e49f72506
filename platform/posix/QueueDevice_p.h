#pragma once
#include <string>

// Not part of the platform interface: the pieces of DeviceUriNamesDevice that
// tests run on a folder laid out like the kernel's device folders.
namespace platform::detail {

// True when a usb:// device URI names the USB printer whose interface folder
// (the node's "device" folder under /sys) is interfaceDir: maker and model
// from the printer's IEEE 1284 device id (or the USB strings), and the serial
// number when the URI gives one.
bool UsbUriNamesInterface(const std::string& deviceUri, const std::string& interfaceDir);

}  // namespace platform::detail
