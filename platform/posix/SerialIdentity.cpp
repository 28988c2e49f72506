#include "platform/SerialIdentity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "DeviceTree.h"

namespace platform {
namespace {

using devtree::ReadLine;

// The path with every link resolved; "" when it does not resolve.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Parent(const std::string& path) {
  const std::size_t at = path.rfind('/');
  return at == std::string::npos || at == 0 ? std::string("/") : path.substr(0, at);
}

std::string Base(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

bool Inside(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// sysfs writes device numbers as "major:minor".
bool ParseNumber(const std::string& text, std::uint64_t& number) {
  unsigned int major = 0;
  unsigned int minor = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &rest) != 2) return false;
  number = makedev(major, minor);
  return true;
}

// The durable key of a tty's sysfs folder (links resolved; every tty folder
// sits in a folder named "tty"). sysRoot is the resolved sysfs root.
std::string KeyOfTty(const std::string& tty, const std::string& sysRoot) {
  const std::string name = Base(tty);
  if (name.rfind("rfcomm", 0) == 0) {
    // The rfcomm driver tells the address and channel the node is bound to;
    // the same node bound to another printer is another device.
    const std::string address = ReadLine(tty + "/address");
    if (address.empty() || address == "00:00:00:00:00:00") return "rfcomm:" + name;
    return "rfcomm:" + address + "/" + ReadLine(tty + "/channel");
  }
  // A USB-serial tty sits below its USB interface, which sits below the USB
  // device (the folder with idVendor); a multi-port driver's port folder in
  // between tells the port number.
  std::string port;
  std::string below = tty;
  for (std::string dir = Parent(tty); Inside(dir, sysRoot); below = dir, dir = Parent(dir)) {
    if (Exists(dir + "/idVendor") && Exists(dir + "/idProduct")) {
      const std::string serial = ReadLine(dir + "/serial");
      // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
      // "literal" + temporary string in a release build.
      std::string key = "usb:";
      key += ReadLine(dir + "/idVendor");
      key += ':';
      key += ReadLine(dir + "/idProduct");
      key += ':';
      if (serial.empty()) key += '@';
      key += serial.empty() ? Base(dir) : serial;
      key += ":if";
      key += ReadLine(below + "/bInterfaceNumber");
      if (!port.empty()) key += ":port" + port;
      return key;
    }
    if (port.empty() && Exists(dir + "/port_number")) port = ReadLine(dir + "/port_number");
  }
  // Other hardware is known by its place in the device tree; virtual ttys
  // (consoles, pseudo-terminal masters) have no hardware behind them.
  if (!Exists(tty + "/device") || Inside(tty, sysRoot + "/devices/virtual")) return std::string();
  return "path:" + tty.substr(sysRoot.size() + 1);
}

// A resolved tty folder in sysfs, "" when path leads elsewhere.
std::string TtyFolder(const std::string& path, const std::string& sysRoot) {
  std::string tty = RealPath(path);
  if (tty.empty() || !Inside(tty, sysRoot) || Base(Parent(tty)) != "tty") return std::string();
  return tty;
}

}  // namespace

bool CharDeviceNumber(const std::string& path, std::uint64_t& number) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  number = st.st_rdev;
  return true;
}

SerialIdentity IdentifySerialDevice(const std::string& node, std::uint64_t number) {
  SerialIdentity id;
  id.node = RealPath(node);
  if (id.node.empty()) id.node = node;
  id.number = number;
  const std::string sysRoot = RealPath(devtree::SysRoot());
  if (sysRoot.empty()) return id;
  char entry[64];
  std::snprintf(entry, sizeof entry, "/dev/char/%u:%u", major(number), minor(number));
  const std::string tty = TtyFolder(devtree::SysRoot() + entry, sysRoot);
  if (!tty.empty()) id.key = KeyOfTty(tty, sysRoot);
  return id;
}

bool FindSerialDevice(const std::string& key, SerialIdentity& found) {
  if (key.empty()) return false;
  const std::string sysRoot = RealPath(devtree::SysRoot());
  if (sysRoot.empty()) return false;
  const std::string classFolder = devtree::SysRoot() + "/class/tty/";
  DIR* dir = ::opendir(classFolder.c_str());
  if (dir == nullptr) return false;
  bool ok = false;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string tty = TtyFolder(classFolder + name, sysRoot);
    if (tty.empty() || KeyOfTty(tty, sysRoot) != key) continue;
    // The node must be the device sysfs describes, not a stale one.
    std::uint64_t wanted = 0;
    std::uint64_t number = 0;
    const std::string node = devtree::DevRoot() + "/" + name;
    if (!ParseNumber(ReadLine(tty + "/dev"), wanted) || !CharDeviceNumber(node, number) || number != wanted) continue;
    found.node = node;
    found.number = number;
    found.key = key;
    ok = true;
    break;
  }
  ::closedir(dir);
  return ok;
}

}  // namespace platform
