#include "platform/UsbPrinters.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "DeviceTree.h"

namespace platform {
namespace {

using devtree::ReadLine;

// The device node of a usbmisc entry: DEVNAME from its uevent file
// ("usb/lp0"), else the conventional usb/<name>.
std::string DeviceNodeName(const std::filesystem::path& entry, const std::string& name) {
  std::ifstream in(entry / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("DEVNAME=", 0) == 0) {
      std::string node = line.substr(8);
      // A node name from sysfs never climbs out of the device folder.
      if (!node.empty() && node.find("..") == std::string::npos && node[0] != '/') return node;
    }
  }
  return "usb/" + name;
}

}  // namespace

std::vector<std::string> EnumerateUsbPrinterPaths() {
  const std::string sysRoot = devtree::SysRoot();
  const std::string devRoot = devtree::DevRoot();
  std::vector<std::pair<long, std::string>> found;

  std::error_code ec;
  std::filesystem::directory_iterator it(sysRoot + "/class/usbmisc", ec);
  if (ec) return {};
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 3 || name.compare(0, 2, "lp") != 0) continue;
    char* end = nullptr;
    const long number = std::strtol(name.c_str() + 2, &end, 10);
    if (end == nullptr || *end != '\0' || number < 0) continue;
    // usbmisc also holds other drivers' nodes; keep printer-class interfaces.
    const std::string klass = ReadLine(entry.path() / "device" / "bInterfaceClass");
    if (!klass.empty() && klass != "07") continue;
    found.emplace_back(number, devRoot + "/" + DeviceNodeName(entry.path(), name));
  }
  std::sort(found.begin(), found.end());

  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

bool CanOpenDevice(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace platform
