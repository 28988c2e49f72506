#pragma once

// Not part of the platform interface: the reading of the kernel's rfcomm
// link states, tested on its own because no test machine has a Bluetooth
// adapter.
namespace platform::detail {

// True for the link states in which opening the tty gives a working line:
// connected, bound but idle, and closed after a drop (opening connects again).
bool RfcommStateUsable(int state);

}  // namespace platform::detail
