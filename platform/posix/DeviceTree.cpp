/*
 * Resolves the sysfs and device roots from the environment and reads single lines from small sysfs
 * files.
 */
#include "DeviceTree.h"

#include <cstdlib>
#include <fstream>

namespace platform::devtree {
namespace {

std::string RootFromEnv(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::string root = (value != nullptr && value[0] != '\0') ? value : fallback;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::string SysRoot() {
  return RootFromEnv("VELMARA_SYSFS_ROOT", "/sys");
}

std::string DevRoot() {
  return RootFromEnv("VELMARA_DEV_ROOT", "/dev");
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

}  // namespace platform::devtree
