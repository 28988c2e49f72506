#pragma once
#include <string>
#include <vector>

namespace platform {

// Serial port names of the program are COMn. On this platform COMn resolves
// to a tty device: first through a folder of symlinks comN -> device (the
// folder named by VELMARA_COM_LINKS, else /etc/velmara/com), then the
// remaining numbers go in order to /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*,
// /dev/rfcomm* (each series counted from 0 up to its first missing node;
// ttyS placeholders without a UART behind them are skipped).
struct ComPort {
  int number = 0;          // n of COMn
  std::string device;      // the tty device path it resolves to
  bool bluetooth = false;  // an rfcomm device
};

// Every COMn that resolves to an existing tty, ordered by number.
std::vector<ComPort> EnumerateComPorts();

// Device path of a COM name ("COM3", any case); "" when it does not resolve.
std::string ResolveComPort(const std::string& name);

}  // namespace platform
