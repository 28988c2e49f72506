#pragma once
// Private to the backend: what the system says about its COM ports.
#include <string>
#include <vector>

namespace platform::win {

struct KnownCom {
  int number = 0;
  std::string instanceId;  // empty when no device of the Ports class has the name
  bool bluetooth = false;
};

// Every COMn the system knows, ordered by number: the Ports class devices
// (with their instance ids), the serial device map of the registry
// (HARDWARE\DEVICEMAP\SERIALCOMM, which virtual ports join too) and the DOS
// device names.
std::vector<KnownCom> KnownComPorts();

// The device name that opens COMn: \\.\COMn.
std::string ComDeviceName(int number);

// n of a device name \\.\COMn or a name COMn; 0 otherwise.
int ComNumberOfName(const std::string& name);

}  // namespace platform::win
