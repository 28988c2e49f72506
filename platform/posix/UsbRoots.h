#pragma once
// Private to the platform layer and its tests: where the USB enumeration
// looks, and which USB device nodes this process holds open.
#include <mutex>
#include <string>

namespace platform::detail {

// The sysfs root ("/sys") and the root of the device nodes ("/dev"). Tests
// point both at a fake tree of their own; empty texts restore the defaults.
// Guarded: may be called while other threads enumerate.
void SetUsbRoots(const std::string& sysRoot, const std::string& devRoot);

struct UsbRoots {
  std::string sys;
  std::string dev;
};
UsbRoots CurrentUsbRoots();

// Identity (st_dev, st_ino) of the nodes this process holds open through a
// UsbDevice; a node may be held more than once.
void HoldUsbNode(unsigned long long device, unsigned long long inode);
void ReleaseUsbNode(unsigned long long device, unsigned long long inode);
bool IsUsbNodeHeld(unsigned long long device, unsigned long long inode);

// Taken around every trial open and every UsbDevice open, so that the two
// never meet on one printer (the usblp driver would refuse the second).
std::mutex& UsbOpenLock();

}  // namespace platform::detail
