#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Which device a serial node leads to, beyond the node's name. A port takes
// it when it opens, so that it can later find that device again, and only
// that device, wherever it reappears (a USB-serial adapter plugged back in
// under another ttyUSB number); the COM numbers keep to the same key.
struct SerialIdentity {
  std::string node;          // the node, symbolic links resolved
  std::uint64_t number = 0;  // its device number (major and minor)
  // Durable name of the hardware behind the node, read from sysfs:
  //   "usb:<vendor>:<product>:<serial>:if<interface>[:port<n>]" a USB-serial
  //       adapter, the way udev names it by id; an adapter without a serial
  //       number gives "@<bus-port path>" instead (it is known by the socket
  //       it is plugged into);
  //   "rfcomm:<address>/<channel>" an RFCOMM device, by the remote device
  //       it is bound to ("rfcomm:rfcommN" when sysfs does not tell);
  //   "path:<sysfs device path>" an on-board or expansion-card UART.
  // Empty when the device has none: a pseudo-terminal, a virtual tty, a
  // node sysfs does not know. Such a device cannot be told from another
  // one that later takes its name, so it is never looked for again.
  std::string key;
};

// The device number of the character device path leads to (links
// followed); false when it is missing or no character device.
bool CharDeviceNumber(const std::string& path, std::uint64_t& number);

// The identity of the character device `number`, opened through `node`.
// Reads sysfs only; never opens a device, never blocks on one.
SerialIdentity IdentifySerialDevice(const std::string& node, std::uint64_t number);

// Where the device whose durable key is `key` is present now: found.node is
// its node under the device folder, found.number its device number. Reads
// sysfs and looks at device nodes; opens none. False when key is empty or no
// present device has it.
bool FindSerialDevice(const std::string& key, SerialIdentity& found);

}  // namespace platform
