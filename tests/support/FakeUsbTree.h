#pragma once
// A fake sysfs tree and device folder in which tests plug and unplug USB
// printers. The layout follows the kernel's: the USB device with idVendor,
// idProduct and serial, its interface with bInterfaceClass, the class entry
// (class/usbmisc/lpN or class/hidraw/hidrawN) linked to the interface, and
// the device node under dev/ (a symlink to a pseudo-terminal that stands in
// for the printer, or a plain file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/UsbRoots.h"

namespace usbtest {

namespace fs = std::filesystem;

struct UsbIds {
  std::string vendorId;  // as sysfs spells it (any case)
  std::string productId;
  std::string serial;  // "" for a device without a serial number
};

// What the device node is.
enum class Node {
  Plain,     // an empty file: opens
  Busy,      // a folder: cannot be opened for writing, as a printer another program holds
  Refusing,  // opening it is refused for lack of rights (EACCES)
};

class FakeUsbTree {
 public:
  explicit FakeUsbTree(const fs::path& root) : root_(root) {
    fs::create_directories(Sys() / "class" / "usbmisc");
    fs::create_directories(Sys() / "class" / "hidraw");
    fs::create_directories(Sys() / "devices");
    fs::create_directories(Dev() / "usb");
    platform::detail::SetUsbRoots(Sys().string(), Dev().string());
  }
  ~FakeUsbTree() { platform::detail::SetUsbRoots("", ""); }
  FakeUsbTree(const FakeUsbTree&) = delete;
  FakeUsbTree& operator=(const FakeUsbTree&) = delete;

  fs::path Sys() const { return root_ / "sys"; }
  fs::path Dev() const { return root_ / "dev"; }

  // Printer interface lpN of a USB device on bus place "1-<N+1>"; its node
  // dev/usb/lpN links to target (a pseudo-terminal slave). Returns the node.
  std::string AddPrinter(int n, const UsbIds& ids, const std::string& target) {
    const fs::path node = AddInterface(n, ids, "lp", "usbmisc", "07", "usb/lp");
    fs::remove(node);
    fs::create_symlink(target, node);
    return node.string();
  }
  std::string AddPrinter(int n, const UsbIds& ids, Node kind = Node::Plain) {
    const fs::path node = AddInterface(n, ids, "lp", "usbmisc", "07", "usb/lp");
    MakeNode(node, kind);
    return node.string();
  }
  // HID interface hidrawN of a USB device on bus place "2-<N+1>".
  std::string AddHid(int n, const UsbIds& ids, Node kind = Node::Plain) {
    const fs::path node = AddInterface(n, ids, "hidraw", "hidraw", "03", "hidraw");
    MakeNode(node, kind);
    return node.string();
  }
  // Unplugs printer lpN: its sysfs entries and its node go.
  void RemovePrinter(int n) {
    const std::string name = "lp" + std::to_string(n);
    fs::remove(Sys() / "class" / "usbmisc" / name);
    fs::remove_all(Sys() / "devices" / ("1-" + std::to_string(n + 1)));
    fs::remove(Dev() / "usb" / name);
  }

  // The device interface path the enumeration gives printer lpN.
  static std::string PrinterPath(int n, const UsbIds& ids) {
    return "\\\\?\\usb#vid_" + Lower(ids.vendorId) + "&pid_" + Lower(ids.productId) + "&mi_00#" +
           (ids.serial.empty() ? "1-" + std::to_string(n + 1) : Lower(ids.serial)) + "#usblp";
  }

  // True when a node refusing its opener can be made here (see MakeNode).
  static bool CanRefuse() { return geteuid() != 0 || RootRefusal() != nullptr; }

 private:
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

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

  fs::path AddInterface(int n, const UsbIds& ids, const std::string& prefix, const std::string& classFolder,
                        const std::string& interfaceClass, const std::string& nodeName) {
    const std::string name = prefix + std::to_string(n);
    const std::string place = (classFolder == "usbmisc" ? "1-" : "2-") + std::to_string(n + 1);
    const fs::path device = Sys() / "devices" / place;
    const fs::path interface = device / (place + ":1.0");
    fs::path entry = interface / classFolder / name;
    if (classFolder == "hidraw") {
      entry = interface / ("0003:" + ids.vendorId + ":" + ids.productId + ".0001") / "hidraw" / name;
    }
    fs::create_directories(entry);
    Write(device / "idVendor", ids.vendorId);
    Write(device / "idProduct", ids.productId);
    if (!ids.serial.empty()) Write(device / "serial", ids.serial);
    Write(interface / "bInterfaceClass", interfaceClass);
    Write(interface / "bInterfaceNumber", "00");
    Write(entry / "uevent", "MAJOR=180\nMINOR=" + std::to_string(n) + "\nDEVNAME=" + nodeName + std::to_string(n));
    // The entry's "device" link leads to the interface (usbmisc) or the HID
    // device (hidraw), as in sysfs.
    fs::create_symlink(entry.parent_path().parent_path(), entry / "device");
    const fs::path link = Sys() / "class" / classFolder / name;
    fs::remove(link);
    fs::create_symlink(entry, link);
    return Dev() / (nodeName + std::to_string(n));
  }

  static void MakeNode(const fs::path& node, Node kind) {
    fs::remove_all(node);
    switch (kind) {
      case Node::Plain:
        std::ofstream(node) << "";
        break;
      case Node::Busy:
        fs::create_directories(node);
        break;
      case Node::Refusing:
        if (geteuid() != 0) {
          std::ofstream(node) << "";
          ::chmod(node.c_str(), 0);
        } else if (const char* attribute = RootRefusal()) {
          fs::create_symlink(attribute, node);
        }
        break;
    }
  }

  fs::path root_;
};

// Writes to a pseudo-terminal's slave until its master side, which nobody
// reads, takes nothing more: a printer that stopped taking data. The kernel
// moves bytes on between its buffers in the background, so room is looked
// for again until none has come for a while.
inline void StallPty(const std::string& slave) {
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  char block[1024] = {};
  for (int quiet = 0; quiet < 10;) {
    if (::write(fd, block, sizeof block) > 0) {
      quiet = 0;
      continue;
    }
    ++quiet;
    ::usleep(20000);
  }
  ::close(fd);
}

}  // namespace usbtest
