#pragma once
// Not part of the platform interface: which USB device nodes this process
// holds open, shared by the trial open and UsbDevice; tests hold a node
// through it to see the trial open count it.
#include <mutex>

namespace platform::detail {

// Identity (st_dev, st_ino) of the nodes this process holds open through a
// UsbDevice; a node may be held more than once.
void HoldUsbNode(unsigned long long device, unsigned long long inode);
void ReleaseUsbNode(unsigned long long device, unsigned long long inode);
bool IsUsbNodeHeld(unsigned long long device, unsigned long long inode);

// Taken around every trial open and every UsbDevice open, so that the two
// never meet on one printer (the usblp driver would refuse the second).
std::mutex& UsbOpenLock();

}  // namespace platform::detail
