#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// A fake device tree: a sysfs folder and a device folder the platform layer
// reads in place of /sys and /dev (VELMARA_SYSFS_ROOT, VELMARA_DEV_ROOT).
// Each device is a node in the device folder that leads to a real tty (a
// pseudo-terminal slave the test serves), with the sysfs entries the kernel
// would make for it under that tty's device number.
class FakeDeviceTree {
 public:
  struct Usb {
    std::string vendor = "0403";
    std::string product = "6001";
    std::string serial;          // "" for an adapter without serial number
    std::string socket = "1-2";  // bus-port path of the USB socket
    int interface = 0;
  };

  explicit FakeDeviceTree(const std::filesystem::path& root) : sys_(root / "sys"), dev_(root / "dev") {
    std::filesystem::create_directories(sys_ / "class" / "tty");
    std::filesystem::create_directories(sys_ / "dev" / "char");
    std::filesystem::create_directories(dev_);
    setenv("VELMARA_SYSFS_ROOT", sys_.c_str(), 1);
    setenv("VELMARA_DEV_ROOT", dev_.c_str(), 1);
  }
  ~FakeDeviceTree() {
    unsetenv("VELMARA_SYSFS_ROOT");
    unsetenv("VELMARA_DEV_ROOT");
  }
  FakeDeviceTree(const FakeDeviceTree&) = delete;
  FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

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

 private:
  struct Entry {
    std::filesystem::path charEntry;
    std::filesystem::path folder;
  };

  static void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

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
  std::map<std::string, Entry> entries_;
};
