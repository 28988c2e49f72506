#pragma once
#include <string>

namespace platform {

// What the Bluetooth stack says about a Bluetooth serial device (an rfcomm
// tty bound to a remote device).
enum class BluetoothSerialState {
  NotFound,   // no such Bluetooth serial device
  Usable,     // bound to a remote device and ready to be opened (connected or idle)
  NotUsable,  // connecting, disconnecting, listening, or the stack does not answer
};

// True when devicePath (links followed) is a Bluetooth serial device.
bool IsBluetoothSerial(const std::string& devicePath);

// The state of the Bluetooth serial device at devicePath (links followed);
// NotFound for any other device. Asks the kernel; never blocks.
BluetoothSerialState QueryBluetoothSerial(const std::string& devicePath);

}  // namespace platform
