#pragma once
// Where the POSIX backend finds the kernel's device tree. Private to the
// backend: the sysfs root is the folder named by VELMARA_SYSFS_ROOT (default
// "/sys") and device nodes live under VELMARA_DEV_ROOT (default "/dev"), so
// that tests can stand a fake tree of both in their place.
#include <string>

namespace platform::devtree {

// The sysfs root, without a trailing slash.
std::string SysRoot();
// The device node folder, without a trailing slash.
std::string DevRoot();
// First line of a small sysfs file, "" when it cannot be read.
std::string ReadLine(const std::string& path);

}  // namespace platform::devtree
