#include "platform/SerialNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <tuple>

#include "ComDatabase.h"
#include "DeviceTree.h"
#include "NumberedName.h"
#include "platform/SerialIdentity.h"
#include "platform/SerialScan.h"

namespace platform {
namespace {

constexpr const char* kDefaultLinksFolder = "/etc/velmara/com";
constexpr int kMaxComNumber = 9999;
constexpr int kMaxSeriesIndex = 99999;

struct Series {
  const char* prefix;
  bool bluetooth;
};
// The order in which devices seen for the first time are numbered.
constexpr Series kSeries[] = {{"ttyS", false}, {"ttyUSB", false}, {"ttyACM", false}, {"rfcomm", true}};

bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

bool IsRfcomm(const std::string& path) {
  return RealPath(path).find("rfcomm") != std::string::npos;
}

// n of a node name "<prefix>n" (n written without leading zeros), -1 for
// any other name.
int SeriesIndex(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= kMaxSeriesIndex ? n : -1;
}

// The 8250 driver creates ttyS nodes whether or not a UART sits behind
// them; opening such a placeholder works, but no byte ever moves. sysfs
// tells the UART type ("0": unknown) without touching the device; only when
// it does not is the node opened for a moment to ask the driver. A node
// this user may not use is passed over too.
bool IsPlaceholderUart(const std::string& path, std::uint64_t number) {
  if (::access(path.c_str(), R_OK | W_OK) != 0) return true;
  char entry[64];
  std::snprintf(entry, sizeof entry, "/dev/char/%u:%u/type", major(number), minor(number));
  const std::string type = devtree::ReadLine(devtree::SysRoot() + entry);
  if (!type.empty()) return type == "0";
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno != EBUSY;
  serial_struct info{};
  const bool placeholder = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
  ::close(fd);
  return placeholder;
}

struct SeriesNode {
  std::size_t series;
  int index;
  std::string name;
};

// Nodes of the device series in the device folder, in series and index order.
std::vector<SeriesNode> SeriesNodes(const std::string& devFolder) {
  std::vector<SeriesNode> nodes;
  DIR* dir = ::opendir(devFolder.c_str());
  if (dir == nullptr) return nodes;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    for (std::size_t s = 0; s < std::size(kSeries); ++s) {
      const int index = SeriesIndex(name, kSeries[s].prefix);
      if (index >= 0) nodes.push_back(SeriesNode{s, index, name});
    }
  }
  ::closedir(dir);
  std::sort(nodes.begin(), nodes.end(), [](const SeriesNode& a, const SeriesNode& b) {
    return std::tie(a.series, a.index) < std::tie(b.series, b.index);
  });
  return nodes;
}

}  // namespace

std::string ComLinksFolder() {
  const char* env = std::getenv("VELMARA_COM_LINKS");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string(kDefaultLinksFolder);
}

int ComNumber(const std::string& name) {
  return detail::NumberedName(name, "COM", kMaxComNumber);
}

std::vector<ComPort> EnumerateComPorts() {
  std::vector<ComPort> ports;
  std::set<int> linkNumbers;
  std::set<std::string> linked;  // devices a link already names

  // Links first: folder/comN -> device, the way the administrator set them.
  const std::string linksFolder = ComLinksFolder();
  if (DIR* dir = ::opendir(linksFolder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const int n = ComNumber(e->d_name);
      if (n == 0 || linkNumbers.count(n) != 0) continue;
      const std::string path = linksFolder + "/" + e->d_name;
      if (!IsCharDevice(path)) continue;
      linkNumbers.insert(n);
      linked.insert(RealPath(path));
      ports.push_back(ComPort{n, path, IsRfcomm(path)});
    }
    ::closedir(dir);
  }

  // Then every device of the series that a link does not name. Those that
  // the earlier rule numbered (each series from 0 up to its first missing
  // node) come first, in its order: with an empty database the numbers come
  // out as they did before the database existed.
  const std::string devFolder = devtree::DevRoot();
  std::vector<std::size_t> unbrokenRun(std::size(kSeries), 0);
  for (std::size_t s = 0; s < std::size(kSeries); ++s) {
    while (Exists(devFolder + "/" + kSeries[s].prefix + std::to_string(unbrokenRun[s]))) ++unbrokenRun[s];
  }
  std::vector<comdb::Device> devices;
  std::vector<comdb::Device> laterDevices;
  for (const SeriesNode& node : SeriesNodes(devFolder)) {
    const std::string path = devFolder + "/" + node.name;
    std::uint64_t number = 0;
    if (!CharDeviceNumber(path, number) || linked.count(RealPath(path)) != 0) continue;
    if (node.series == 0 && IsPlaceholderUart(path, number)) continue;
    const SerialIdentity id = IdentifySerialDevice(path, number);
    comdb::Device device{path, id.key.empty() ? "node:" + node.name : id.key, kSeries[node.series].bluetooth};
    (static_cast<std::size_t>(node.index) < unbrokenRun[node.series] ? devices : laterDevices).push_back(device);
  }
  devices.insert(devices.end(), laterDevices.begin(), laterDevices.end());

  const comdb::Assignment numbers = comdb::Assign(linkNumbers, devices, comdb::Load(), kMaxComNumber);
  comdb::Save(numbers);
  for (const auto& [number, index] : numbers.numbered) {
    ports.push_back(ComPort{number, devices[index].node, devices[index].bluetooth});
  }
  std::sort(ports.begin(), ports.end(), [](const ComPort& a, const ComPort& b) { return a.number < b.number; });
  return ports;
}

std::string ResolveComPort(const std::string& name) {
  const int n = ComNumber(name);
  if (n == 0) return std::string();
  // A link for this number answers without looking at the devices.
  std::string link = ComLinksFolder() + "/com" + std::to_string(n);
  if (IsCharDevice(link)) return link;
  for (const ComPort& p : EnumerateComPorts()) {
    if (p.number == n) return p.device;
  }
  return std::string();
}

}  // namespace platform
