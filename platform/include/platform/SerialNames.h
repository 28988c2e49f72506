#pragma once
#include <string>
#include <vector>

namespace platform {

// Serial port names of the program are COMn. On Windows the system names its
// ports and keeps each device's number: COMn opens as \\.\COMn, and the list
// is the system's (Ports class devices, the serial device map, the DOS device
// names). On Linux COMn resolves
// to a tty device (docs/serial-names.md): first through a folder of symlinks
// comN -> device (the folder named by VELMARA_COM_LINKS, else
// /etc/velmara/com); every other number belongs to a device of the series
// /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, /dev/rfcomm* through the COM number
// database of the settings store, which keeps a device's number across
// plugging, reboots and other devices coming and going; a device seen for
// the first time takes the lowest free number. ttyS placeholders without a
// UART behind them take no number.
struct ComPort {
  int number = 0;          // n of COMn
  std::string device;      // the tty device path it resolves to
  bool bluetooth = false;  // an rfcomm device
};

// Every COMn that resolves to an existing tty, ordered by number. Numbers
// devices seen for the first time and records them in the database. Reads
// the link folder and sysfs; opens a ttyS node (non-blocking) only when
// sysfs does not tell its UART type.
std::vector<ComPort> EnumerateComPorts();

// Device path of a COM name ("COM3", any case); "" when it does not resolve.
std::string ResolveComPort(const std::string& name);

}  // namespace platform
