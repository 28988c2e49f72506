/*
 * Tells whether a device node is one of the kernel's rfcomm Bluetooth serial ttys, and whether its
 * link can be used now. Both public calls first reduce the path to an rfcomm device number. The
 * query then asks the kernel for that device's link state through an RFCOMM socket and reads the
 * state through the separately tested helper.
 */
#include "platform/BluetoothSerial.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "BluetoothSerial_p.h"

namespace platform {
namespace {

// The rfcomm device number of a node named rfcommN (links followed; the
// kernel names its Bluetooth serial devices so), -1 for any other node.
int RfcommId(const std::string& devicePath) {
  // realpath follows links, so a link to rfcomm3 gives 3; a path that cannot be resolved gives -1.
  char real[PATH_MAX];
  if (::realpath(devicePath.c_str(), real) == nullptr) return -1;
  const std::string path(real);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string prefix = "rfcomm";
  // Only one to four digits are accepted: rfcomm0 gives 0 and rfcomm12 gives 12, while rfcomm,
  // rfcomm12345 and rfcommA all give -1.
  if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 4) return -1;
  int id = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    id = id * 10 + (name[i] - '0');
  }
  return id;
}

}  // namespace

namespace detail {

bool RfcommStateUsable(int state) {
  return state == BT_CONNECTED || state == BT_OPEN || state == BT_CLOSED;
}

}  // namespace detail

bool IsBluetoothSerial(const std::string& devicePath) {
  return RfcommId(devicePath) >= 0;
}

BluetoothSerialState QueryBluetoothSerial(const std::string& devicePath) {
  const int id = RfcommId(devicePath);
  if (id < 0) return BluetoothSerialState::NotFound;
  const int sk = ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_RFCOMM);
  if (sk < 0) return BluetoothSerialState::NotUsable;  // no Bluetooth stack in the kernel
  rfcomm_dev_info info{};
  info.id = static_cast<int16_t>(id);
  const int r = ::ioctl(sk, RFCOMMGETDEVINFO, &info);
  // errno is saved before close, because close may overwrite it.
  const int error = r != 0 ? errno : 0;
  ::close(sk);
  if (r != 0) return error == ENODEV ? BluetoothSerialState::NotFound : BluetoothSerialState::NotUsable;
  return detail::RfcommStateUsable(info.state) ? BluetoothSerialState::Usable : BluetoothSerialState::NotUsable;
}

}  // namespace platform
