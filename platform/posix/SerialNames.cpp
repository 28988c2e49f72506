#include "platform/SerialNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "platform/SerialScan.h"

namespace platform {
namespace {

constexpr const char* kDefaultLinksFolder = "/etc/velmara/com";
constexpr int kMaxComNumber = 9999;

bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

bool IsRfcomm(const std::string& path) {
  return RealPath(path).find("rfcomm") != std::string::npos;
}

// The 8250 driver creates /dev/ttyS0..N whether or not a UART sits behind
// them; opening such a placeholder works, but no byte ever moves. Like other
// serial libraries we ask the driver for the UART type and skip the node
// when it answers "unknown". A node we cannot open (no permission) is skipped
// too, since this user cannot use it; one that is busy is real and stays.
bool IsPlaceholderUart(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno != EBUSY;
  serial_struct info{};
  const bool placeholder = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
  ::close(fd);
  return placeholder;
}

}  // namespace

std::string ComLinksFolder() {
  const char* env = std::getenv("VELMARA_COM_LINKS");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string(kDefaultLinksFolder);
}

int ComNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 7) return 0;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  }
  if (name[3] == '0') return 0;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n <= kMaxComNumber ? n : 0;
}

std::vector<ComPort> EnumerateComPortsIn(const std::string& linksFolder, const std::string& devFolder) {
  std::vector<ComPort> ports;
  std::set<int> taken;
  std::set<std::string> linked;  // devices a link already names

  // Links first: folder/comN -> device, the way the administrator set them.
  if (DIR* dir = ::opendir(linksFolder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const int n = ComNumber(e->d_name);
      if (n == 0 || taken.count(n) != 0) continue;
      const std::string path = linksFolder + "/" + e->d_name;
      if (!IsCharDevice(path)) continue;
      taken.insert(n);
      linked.insert(RealPath(path));
      ports.push_back(ComPort{n, path, IsRfcomm(path)});
    }
    ::closedir(dir);
  }

  // Then the device series, in order, each from 0 to its first missing node;
  // every device found takes the lowest COM number still free. A device a
  // link already names keeps only the link's number.
  int next = 1;
  auto nextFree = [&]() {
    while (taken.count(next) != 0) ++next;
    return next;
  };
  static constexpr struct {
    const char* prefix;
    bool bluetooth;
  } kSeries[] = {{"ttyS", false}, {"ttyUSB", false}, {"ttyACM", false}, {"rfcomm", true}};
  for (const auto& series : kSeries) {
    for (int i = 0;; ++i) {
      const std::string path = devFolder + "/" + series.prefix + std::to_string(i);
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) break;
      if (!S_ISCHR(st.st_mode) || linked.count(RealPath(path)) != 0) continue;
      if (std::string(series.prefix) == "ttyS" && IsPlaceholderUart(path)) continue;
      const int n = nextFree();
      if (n > kMaxComNumber) break;
      taken.insert(n);
      ports.push_back(ComPort{n, path, series.bluetooth});
    }
  }
  std::sort(ports.begin(), ports.end(), [](const ComPort& a, const ComPort& b) { return a.number < b.number; });
  return ports;
}

std::vector<ComPort> EnumerateComPorts() {
  return EnumerateComPortsIn(ComLinksFolder(), "/dev");
}

std::string ResolveComPort(const std::string& name) {
  const int n = ComNumber(name);
  if (n == 0) return std::string();
  // A link for this number answers without scanning the device series.
  const std::string link = ComLinksFolder() + "/com" + std::to_string(n);
  if (IsCharDevice(link)) return link;
  for (const ComPort& p : EnumerateComPorts()) {
    if (p.number == n) return p.device;
  }
  return std::string();
}

}  // namespace platform
