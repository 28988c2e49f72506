#include "platform/BluetoothSerial.h"

#include "ComNames.h"

namespace platform {
namespace {

// The Ports class device behind a device name (\\.\COM5), when the system
// lists one.
const win::KnownCom* Find(const std::vector<win::KnownCom>& known, const std::string& devicePath) {
  const int n = win::ComNumberOfName(devicePath);
  for (const win::KnownCom& com : known) {
    if (n > 0 && com.number == n) return &com;
  }
  return nullptr;
}

}  // namespace

bool IsBluetoothSerial(const std::string& devicePath) {
  const std::vector<win::KnownCom> known = win::KnownComPorts();
  const win::KnownCom* com = Find(known, devicePath);
  return com != nullptr && com->bluetooth;
}

BluetoothSerialState QueryBluetoothSerial(const std::string& devicePath) {
  // A Bluetooth serial port the stack lists as present opens (opening
  // connects); the stack tells nothing finer to a program.
  return IsBluetoothSerial(devicePath) ? BluetoothSerialState::Usable : BluetoothSerialState::NotFound;
}

}  // namespace platform
