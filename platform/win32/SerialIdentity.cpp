#include "platform/SerialIdentity.h"

#include "ComNames.h"
#include "DeviceList.h"

namespace platform {

bool CharDeviceNumber(const std::string& path, std::uint64_t& number) {
  // A serial device's number on Windows is its COM number.
  const int n = win::ComNumberOfName(path);
  if (n <= 0) return false;
  number = static_cast<std::uint64_t>(n);
  return true;
}

SerialIdentity IdentifySerialDevice(const std::string& node, std::uint64_t number) {
  SerialIdentity id;
  id.node = node;
  id.number = number;
  // The durable name is the device's instance id (USB\VID_..&PID_..\SERIAL,
  // BTHENUM\..., ACPI\PNP0501\1), which the system keeps with its COM
  // number. A port in no device list (a link Wine was given, a virtual port
  // without a device) has none and is never looked for again.
  for (const win::KnownCom& com : win::KnownComPorts()) {
    if (static_cast<std::uint64_t>(com.number) == number) id.key = com.instanceId;
  }
  return id;
}

bool FindSerialDevice(const std::string& key, SerialIdentity& found) {
  if (key.empty()) return false;
  const std::string wanted = win::Lower(key);
  for (const win::KnownCom& com : win::KnownComPorts()) {
    if (com.instanceId.empty() || win::Lower(com.instanceId) != wanted) continue;
    found.node = win::ComDeviceName(com.number);
    found.number = static_cast<std::uint64_t>(com.number);
    found.key = com.instanceId;
    return true;
  }
  return false;
}

}  // namespace platform
