#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/ScopedEnv.h"

// A fake device tree: a sysfs folder and a device folder the platform layer
// reads in place of /sys and /dev (VELMARA_SYSFS_ROOT, VELMARA_DEV_ROOT, put
// back as they were at its end). Usually made in a TestEnv's folder.
// Serial devices are nodes in the device folder that lead to a real tty (a
// pseudo-terminal slave the test serves), with the sysfs entries the kernel
// would make for it under that tty's device number. USB printers and HID
// devices follow the kernel's layout too: the USB device with idVendor,
// idProduct and serial, its interface with bInterfaceClass, the class entry
// (class/usbmisc/lpN or class/hidraw/hidrawN) linked to the interface, and
// the node under the device folder (a symlink to a pseudo-terminal that
// stands in for the printer, or a plain file).
//
// The roots are environment variables: make the tree before the code under
// test starts threads that walk it, and let those threads end before the
// tree goes.
class FakeDeviceTree {
 public:
  struct Usb {
    std::string vendor = "0403";
    std::string product = "6001";
    std::string serial;          // "" for an adapter without serial number
    std::string socket = "1-2";  // bus-port path of the USB socket
    int interface = 0;
  };

  // A USB printer's or HID device's ids.
  struct UsbIds {
    std::string vendorId;  // as sysfs spells it (any case)
    std::string productId;
    std::string serial;  // "" for a device without a serial number
  };

  // What a USB printer's device node is.
  enum class NodeKind {
    Plain,     // an empty file: opens
    Busy,      // a folder: cannot be opened for writing, as a printer another program holds
    Refusing,  // opening it is refused for lack of rights (EACCES)
  };

  explicit FakeDeviceTree(const std::filesystem::path& root)
      : sys_(root / "sys"),
        dev_(root / "dev"),
        sysfsRoot_("VELMARA_SYSFS_ROOT", sys_.string()),
        devRoot_("VELMARA_DEV_ROOT", dev_.string()) {
    std::filesystem::create_directories(sys_ / "class" / "tty");
    std::filesystem::create_directories(sys_ / "dev" / "char");
    std::filesystem::create_directories(sys_ / "class" / "usbmisc");
    std::filesystem::create_directories(sys_ / "class" / "hidraw");
    std::filesystem::create_directories(sys_ / "devices");
    std::filesystem::create_directories(dev_ / "usb");
  }
  FakeDeviceTree(const FakeDeviceTree&) = delete;
  FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

  const std::filesystem::path& Sys() const { return sys_; }
  const std::filesystem::path& Dev() const { return dev_; }
  std::string Node(const std::string& name) const { return (dev_ / name).string(); }

  // A USB-serial adapter's ttyUSBn (usb-serial drivers) or ttyACMn.
  void AddUsbSerial(const std::string& name, const std::string& target, const Usb& usb) {
    const auto device = sys_ / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / usb.socket;
    char iface[32];
    std::snprintf(iface, sizeof iface, ":1.%d", usb.interface);
    const auto interface = device / (usb.socket + iface);
    const bool acm = name.rfind("ttyACM", 0) == 0;
    const auto port = acm ? interface : interface / name;
    const auto tty = port / "tty" / name;
    std::filesystem::create_directories(tty);
    Write(device / "idVendor", usb.vendor);
    Write(device / "idProduct", usb.product);
    if (!usb.serial.empty()) Write(device / "serial", usb.serial);
    char number[8];
    std::snprintf(number, sizeof number, "%02x", usb.interface);
    Write(interface / "bInterfaceNumber", number);
    if (!acm) Write(port / "port_number", "0");
    Publish(name, target, tty, device);
  }

  // rfcommN bound to a remote address and channel.
  void AddRfcomm(const std::string& name, const std::string& target, const std::string& address, int channel = 1) {
    const auto tty = sys_ / "devices" / "virtual" / "tty" / name;
    std::filesystem::create_directories(tty);
    Write(tty / "address", address);
    Write(tty / "channel", std::to_string(channel));
    Publish(name, target, tty, tty);
  }

  // An on-board UART ttySn; type 0 is the 8250 placeholder without a UART.
  void AddUart(const std::string& name, const std::string& target, int type = 4) {
    const auto device = sys_ / "devices" / "pnp0" / ("00:0" + name.substr(4));
    const auto tty = device / "tty" / name;
    std::filesystem::create_directories(tty);
    std::filesystem::create_directory_symlink(device, tty / "device");
    Write(tty / "type", std::to_string(type));
    Publish(name, target, tty, device);
  }

  // The device goes away: its node and its sysfs entries.
  void Remove(const std::string& name) {
    const auto it = entries_.find(name);
    if (it == entries_.end()) return;
    std::error_code ignored;
    std::filesystem::remove(dev_ / name, ignored);
    std::filesystem::remove(sys_ / "class" / "tty" / name, ignored);
    std::filesystem::remove(it->second.charEntry, ignored);
    std::filesystem::remove_all(it->second.folder, ignored);
    entries_.erase(it);
  }

  // Printer interface lpN of a USB device on bus place "1-<N+1>"; its node
  // usb/lpN links to target (a pseudo-terminal slave). Returns the node.
  std::string AddPrinter(int n, const UsbIds& ids, const std::string& target) {
    const std::filesystem::path node = AddUsbInterface(n, ids, "lp", "usbmisc", "07", "usb/lp");
    std::filesystem::remove(node);
    std::filesystem::create_symlink(target, node);
    return node.string();
  }
  std::string AddPrinter(int n, const UsbIds& ids, NodeKind kind = NodeKind::Plain) {
    const std::filesystem::path node = AddUsbInterface(n, ids, "lp", "usbmisc", "07", "usb/lp");
    MakeNode(node, kind);
    return node.string();
  }
  // HID interface hidrawN of a USB device on bus place "2-<N+1>".
  std::string AddHid(int n, const UsbIds& ids, NodeKind kind = NodeKind::Plain) {
    const std::filesystem::path node = AddUsbInterface(n, ids, "hidraw", "hidraw", "03", "hidraw");
    MakeNode(node, kind);
    return node.string();
  }
  // Unplugs printer lpN: its sysfs entries and its node go.
  void RemovePrinter(int n) {
    const std::string name = "lp" + std::to_string(n);
    std::filesystem::remove(sys_ / "class" / "usbmisc" / name);
    std::filesystem::remove_all(sys_ / "devices" / ("1-" + std::to_string(n + 1)));
    std::filesystem::remove(dev_ / "usb" / name);
  }

  // The device interface path the enumeration gives printer lpN.
  static std::string PrinterPath(int n, const UsbIds& ids) {
    return "\\\\?\\usb#vid_" + Lower(ids.vendorId) + "&pid_" + Lower(ids.productId) + "&mi_00#" +
           (ids.serial.empty() ? "1-" + std::to_string(n + 1) : Lower(ids.serial)) + "#usblp";
  }

  // True when a node refusing its opener can be made here (see MakeNode).
  static bool CanRefuse() { return geteuid() != 0 || RootRefusal() != nullptr; }

 private:
  struct Entry {
    std::filesystem::path charEntry;
    std::filesystem::path folder;
  };

  static void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // A file root cannot open for writing either: a read-only sysfs attribute
  // (the kernel refuses EACCES whatever the rights). nullptr when none.
  static const char* RootRefusal() {
    static const char* const kAttribute = "/sys/kernel/uevent_seqnum";
    const int fd = ::open(kAttribute, O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      return nullptr;
    }
    return errno == EACCES ? kAttribute : nullptr;
  }

  std::filesystem::path AddUsbInterface(int n, const UsbIds& ids, const std::string& prefix,
                                        const std::string& classFolder, const std::string& interfaceClass,
                                        const std::string& nodeName) {
    const std::string name = prefix + std::to_string(n);
    const std::string place = (classFolder == "usbmisc" ? "1-" : "2-") + std::to_string(n + 1);
    const std::filesystem::path device = sys_ / "devices" / place;
    const std::filesystem::path interface = device / (place + ":1.0");
    std::filesystem::path entry = interface / classFolder / name;
    if (classFolder == "hidraw") {
      entry = interface / ("0003:" + ids.vendorId + ":" + ids.productId + ".0001") / "hidraw" / name;
    }
    std::filesystem::create_directories(entry);
    Write(device / "idVendor", ids.vendorId);
    Write(device / "idProduct", ids.productId);
    if (!ids.serial.empty()) Write(device / "serial", ids.serial);
    Write(interface / "bInterfaceClass", interfaceClass);
    Write(interface / "bInterfaceNumber", "00");
    Write(entry / "uevent", "MAJOR=180\nMINOR=" + std::to_string(n) + "\nDEVNAME=" + nodeName + std::to_string(n));
    // The entry's "device" link leads to the interface (usbmisc) or the HID
    // device (hidraw), as in sysfs.
    std::filesystem::create_symlink(entry.parent_path().parent_path(), entry / "device");
    const std::filesystem::path link = sys_ / "class" / classFolder / name;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(entry, link);
    return dev_ / (nodeName + std::to_string(n));
  }

  static void MakeNode(const std::filesystem::path& node, NodeKind kind) {
    std::filesystem::remove_all(node);
    switch (kind) {
      case NodeKind::Plain:
        std::ofstream(node) << "";
        break;
      case NodeKind::Busy:
        std::filesystem::create_directories(node);
        break;
      case NodeKind::Refusing:
        if (geteuid() != 0) {
          std::ofstream(node) << "";
          ::chmod(node.c_str(), 0);
        } else if (const char* attribute = RootRefusal()) {
          std::filesystem::create_symlink(attribute, node);
        }
        break;
    }
  }

  // The node in the device folder, the class entry and the device-number
  // entry, all for the tty's real device number.
  void Publish(const std::string& name, const std::string& target, const std::filesystem::path& tty,
               const std::filesystem::path& folder) {
    struct stat st {};
    ::stat(target.c_str(), &st);
    const std::string number = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    Write(tty / "dev", number);
    std::filesystem::create_directory_symlink(tty, sys_ / "class" / "tty" / name);
    const auto charEntry = sys_ / "dev" / "char" / number;
    std::error_code ignored;
    std::filesystem::remove(charEntry, ignored);
    std::filesystem::create_directory_symlink(tty, charEntry);
    std::filesystem::create_symlink(target, dev_ / name);
    entries_[name] = Entry{charEntry, folder};
  }

  std::filesystem::path sys_;
  std::filesystem::path dev_;
  ScopedEnv sysfsRoot_;
  ScopedEnv devRoot_;
  std::map<std::string, Entry> entries_;
};
