#pragma once
// Private to the backend: the USB device paths this process holds open
// through a UsbDevice, so that a trial open counts the program's own port
// as present (the printer driver allows one open at a time).
#include <mutex>
#include <string>

namespace platform::win {

// Paths are compared lower case; a path may be held more than once.
void HoldUsbPath(const std::string& path);
void ReleaseUsbPath(const std::string& path);
bool IsUsbPathHeld(const std::string& path);

// Taken around every trial open and every UsbDevice open, so that the two
// never meet on one printer.
std::mutex& UsbOpenLock();

}  // namespace platform::win
