/*
 * Finds the machine's numbered LPT ports and the device node behind each. Ports come first from
 * lptN links in a links folder; an environment variable can replace the default folder. Next come
 * devFolder's lp0, lp1, ... nodes, each taking the lowest number still free. ResolveLptPort tries
 * the link for a number directly and otherwise searches the full list.
 */
#include "platform/ParallelNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <set>

#include "DeviceTree.h"
#include "NumberedName.h"

namespace platform {
namespace {

constexpr const char* kDefaultLinksFolder = "/etc/velmara/lpt";
constexpr int kMaxLptNumber = 9999;

bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  // When the path cannot be resolved, the path itself stands in, so the comparison falls back to
  // the literal name.
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

std::string LptLinksFolder() {
  const char* env = std::getenv("VELMARA_LPT_LINKS");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string(kDefaultLinksFolder);
}

}  // namespace

int LptNumber(const std::string& name) {
  return detail::NumberedName(name, "LPT", kMaxLptNumber);
}

std::vector<LptPort> EnumerateLptPortsIn(const std::string& linksFolder, const std::string& devFolder) {
  std::vector<LptPort> ports;
  std::set<int> taken;
  std::set<std::string> linked;  // devices a link already names

  // Links first: folder/lptN -> device, the way the administrator set them.
  if (DIR* dir = ::opendir(linksFolder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const int n = LptNumber(e->d_name);
      // 0 means the entry is not an LPT name. For a repeated number, the first link readdir
      // returns wins, and readdir returns entries in no set order.
      if (n == 0 || taken.count(n) != 0) continue;
      const std::string path = linksFolder + "/" + e->d_name;
      if (!IsCharDevice(path)) continue;
      taken.insert(n);
      linked.insert(RealPath(path));
      ports.push_back(LptPort{n, path});
    }
    ::closedir(dir);
  }

  // Then /dev/lp0, 1, ... in order, each taking the lowest number still
  // free; a device a link already names keeps only the link's number.
  int next = 1;
  for (int i = 0;; ++i) {
    const std::string path = devFolder + "/lp" + std::to_string(i);
    struct stat st {};
    // The scan stops at the first missing lpN, so any node after a gap is never seen.
    if (::stat(path.c_str(), &st) != 0) break;
    if (!S_ISCHR(st.st_mode) || linked.count(RealPath(path)) != 0) continue;
    while (taken.count(next) != 0) ++next;
    // Numbers above kMaxLptNumber are never handed out; the scan ends there.
    if (next > kMaxLptNumber) break;
    taken.insert(next);
    ports.push_back(LptPort{next, path});
  }
  // Link ports and lpN ports are merged into one list in ascending number order.
  std::sort(ports.begin(), ports.end(), [](const LptPort& a, const LptPort& b) { return a.number < b.number; });
  return ports;
}

std::vector<LptPort> EnumerateLptPorts() {
  return EnumerateLptPortsIn(LptLinksFolder(), devtree::DevRoot());
}

std::string ResolveLptPort(const std::string& name) {
  const int n = LptNumber(name);
  if (n == 0) return std::string();
  std::string link = LptLinksFolder() + "/lpt" + std::to_string(n);
  // An existing link for the number answers at once, so the full enumeration runs only without
  // one.
  if (IsCharDevice(link)) return link;
  for (const LptPort& p : EnumerateLptPorts()) {
    if (p.number == n) return p.device;
  }
  return std::string();
}

}  // namespace platform
