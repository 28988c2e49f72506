#pragma once
// The system's device lists (SetupAPI), shared by the USB, serial and
// parallel backends: device interfaces of a class, and the devices of the
// Ports class with the COM or LPT name the system gave them.
#include <string>
#include <vector>

struct _GUID;

namespace platform::win {

struct InterfaceEntry {
  std::string path;        // the device interface path, as the system spells it
  std::string instanceId;  // the device's instance id (USB\VID_...&PID_...\SERIAL)
  std::string location;    // where it is plugged in, as the system words it; may be empty
};

struct PortEntry {
  std::string portName;    // "COM3", "LPT1"
  std::string instanceId;  // the device's instance id; its first element is the enumerator
  bool bluetooth = false;  // enumerated by the Bluetooth stack (BTHENUM)
};

// Present device interfaces of the class with this interface GUID. Never
// opens a device.
std::vector<InterfaceEntry> PresentInterfaces(const _GUID& interfaceClass);

// Present devices of the Ports class (COM and LPT ports), with the port name
// from each device's registry key.
std::vector<PortEntry> PresentPorts();

// Lower-case ASCII copy, for comparing device paths and names.
std::string Lower(std::string text);

}  // namespace platform::win
