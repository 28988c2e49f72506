#include "platform/UsbPrinters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "DeviceTree.h"
#include "IoErrno.h"
#include "UsbNodes_p.h"

namespace platform {
namespace detail {
namespace {

std::mutex heldLock;
std::map<std::pair<unsigned long long, unsigned long long>, int> heldNodes;  // guarded by heldLock

}  // namespace

void HoldUsbNode(unsigned long long device, unsigned long long inode) {
  std::lock_guard<std::mutex> hold(heldLock);
  ++heldNodes[{device, inode}];
}

void ReleaseUsbNode(unsigned long long device, unsigned long long inode) {
  std::lock_guard<std::mutex> hold(heldLock);
  auto it = heldNodes.find({device, inode});
  if (it != heldNodes.end() && --it->second <= 0) heldNodes.erase(it);
}

bool IsUsbNodeHeld(unsigned long long device, unsigned long long inode) {
  std::lock_guard<std::mutex> hold(heldLock);
  return heldNodes.count({device, inode}) != 0;
}

std::mutex& UsbOpenLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace detail

namespace {

namespace fs = std::filesystem;
using devtree::ReadLine;

// Where each class lives in sysfs and how its paths are spelled.
struct ClassLayout {
  const char* classFolder;     // under <sys>/class
  const char* nodePrefix;      // entry names: prefix + number
  const char* interfaceClass;  // bInterfaceClass of the USB interface
  const char* bus;             // first part of the path
  const char* driver;          // last part of the path
  const char* nodeFolder;      // default node folder under <dev>
};

constexpr ClassLayout kPrinterLayout = {"usbmisc", "lp", "07", "usb", "usblp", "usb/"};
constexpr ClassLayout kHidLayout = {"hidraw", "hidraw", "03", "hid", "hidraw", ""};

const ClassLayout& LayoutOf(UsbInterfaceClass kind) {
  return kind == UsbInterfaceClass::Printer ? kPrinterLayout : kHidLayout;
}

// Longest instance part kept; device paths stay well within 255 characters.
constexpr std::size_t kMaxInstance = 64;
// How far up from a class entry's device the interface and the USB device
// may lie (hidraw: HID device, then interface, then USB device).
constexpr int kMaxLevels = 3;

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool IsHex(const std::string& s, std::size_t length) {
  return s.size() == length &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The node of a class entry: DEVNAME from its uevent file ("usb/lp0"), else
// the conventional name.
std::string NodeName(const fs::path& entry, const ClassLayout& layout, const std::string& name) {
  std::ifstream in(entry / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("DEVNAME=", 0) == 0) {
      std::string node = line.substr(8);
      // A node name from sysfs never climbs out of the device folder.
      if (!node.empty() && node.find("..") == std::string::npos && node[0] != '/') return node;
    }
  }
  return std::string(layout.nodeFolder) + name;
}

// The folder itself or the nearest parent, at most kMaxLevels up and never
// above the sysfs root, that holds a file of that name.
std::optional<fs::path> FolderWith(fs::path folder, const char* file, const fs::path& sysRoot) {
  std::error_code ec;
  for (int level = 0; level <= kMaxLevels; ++level) {
    if (fs::exists(folder / file, ec)) return folder;
    if (folder == sysRoot || !folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

// The serial number as it may stand in a path, or the device's place on the
// bus when it has none.
std::string InstanceOf(const std::string& serial, const std::string& busPlace) {
  std::string out;
  for (char c : Lower(serial)) {
    if (out.size() >= kMaxInstance) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  return out.empty() ? Lower(busPlace) : out;
}

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<UsbInterface> EnumerateUsbInterfaces(UsbInterfaceClass kind) {
  const ClassLayout& layout = LayoutOf(kind);
  std::error_code ec;
  const fs::path sysRoot = fs::canonical(devtree::SysRoot(), ec);
  if (ec) return {};

  std::vector<std::pair<long, UsbInterface>> found;
  fs::directory_iterator it(sysRoot / "class" / layout.classFolder, ec);
  if (ec) return {};
  const std::string prefix = layout.nodePrefix;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long number = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (end == nullptr || *end != '\0' || number < 0) continue;

    // Up from the entry's device: the USB interface, then the USB device.
    std::error_code linkError;
    const fs::path device = fs::canonical(entry.path() / "device", linkError);
    if (linkError) continue;
    const auto interfaceFolder = FolderWith(device, "bInterfaceClass", sysRoot);
    if (!interfaceFolder || ReadLine(*interfaceFolder / "bInterfaceClass") != layout.interfaceClass) continue;
    const auto usbFolder = FolderWith(interfaceFolder->parent_path(), "idVendor", sysRoot);
    if (!usbFolder) continue;  // not a USB device (a Bluetooth HID, say)

    UsbInterface usb;
    usb.vendorId = Lower(ReadLine(*usbFolder / "idVendor"));
    usb.productId = Lower(ReadLine(*usbFolder / "idProduct"));
    if (!IsHex(usb.vendorId, 4) || !IsHex(usb.productId, 4)) continue;
    std::string interfaceNumber = Lower(ReadLine(*interfaceFolder / "bInterfaceNumber"));
    if (!IsHex(interfaceNumber, 2)) interfaceNumber = "00";
    const std::string instance = InstanceOf(ReadLine(*usbFolder / "serial"), usbFolder->filename().string());
    // \\?\<bus>#vid_<vid>&pid_<pid>&mi_<nn>#<instance>#<driver>
    usb.path = "\\\\?\\";
    usb.path += layout.bus;
    usb.path += "#vid_" + usb.vendorId;
    usb.path += "&pid_" + usb.productId;
    usb.path += "&mi_" + interfaceNumber;
    usb.path += "#" + instance;
    usb.path += "#";
    usb.path += layout.driver;
    usb.node = devtree::DevRoot() + "/" + NodeName(entry.path(), layout, name);
    usb.place = usbFolder->filename().string();
    found.emplace_back(number, std::move(usb));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Printers that report one serial number would share a path: each is told
  // apart by its place on the bus, as the by-path names of udev do.
  std::map<std::string, int> uses;
  for (const auto& f : found) ++uses[f.second.path];
  for (auto& f : found) {
    UsbInterface& usb = f.second;
    if (uses[usb.path] < 2) continue;
    const std::size_t driver = usb.path.rfind('#');
    usb.path.insert(driver, "&" + Lower(usb.place));
  }

  std::vector<UsbInterface> interfaces;
  interfaces.reserve(found.size());
  for (auto& f : found) interfaces.push_back(std::move(f.second));
  return interfaces;
}

IoStatus TryOpenUsbNode(const std::string& node) {
  std::lock_guard<std::mutex> serialise(detail::UsbOpenLock());
  struct stat st {};
  if (::stat(node.c_str(), &st) == 0 &&
      detail::IsUsbNodeHeld(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino))) {
    return {};
  }
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  return StatusFromErrno(errno);
}

std::string UsbNodeOf(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string wanted = Lower(path);
  for (UsbInterfaceClass kind : {UsbInterfaceClass::Printer, UsbInterfaceClass::Hid}) {
    const std::string start = std::string("\\\\?\\") + LayoutOf(kind).bus + "#";
    if (wanted.rfind(start, 0) != 0) continue;
    for (const UsbInterface& i : EnumerateUsbInterfaces(kind)) {
      if (i.path == wanted) return i.node;
    }
  }
  return "";
}

std::string UsbInterfacePathOfNode(const std::string& node) {
  struct stat st {};
  const bool exists = ::stat(node.c_str(), &st) == 0;
  for (UsbInterfaceClass kind : {UsbInterfaceClass::Printer, UsbInterfaceClass::Hid}) {
    for (const UsbInterface& i : EnumerateUsbInterfaces(kind)) {
      if (i.node == node || (exists && SameFile(st, i.node))) return i.path;
    }
  }
  return "";
}

}  // namespace platform
