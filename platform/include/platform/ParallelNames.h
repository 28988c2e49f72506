#pragma once
#include <string>
#include <vector>

namespace platform {

// Parallel port names of the program are LPTn. On this platform LPTn
// resolves to a printer device the way COMn resolves to a tty: first through
// a folder of symlinks lptN -> device (the folder named by VELMARA_LPT_LINKS,
// else /etc/velmara/lpt), then the remaining numbers go in order to
// /dev/lp0, /dev/lp1, ... (counted from 0 up to the first missing node).
// With no links, LPT1 is /dev/lp0.
struct LptPort {
  int number = 0;      // n of LPTn
  std::string device;  // the device path it resolves to
};

// Every LPTn that resolves to an existing character device, ordered by number.
std::vector<LptPort> EnumerateLptPorts();

// EnumerateLptPorts with both folders given: linksFolder holds the lptN
// links, devFolder the lpN nodes ("/dev"). Reads the folders only.
std::vector<LptPort> EnumerateLptPortsIn(const std::string& linksFolder, const std::string& devFolder);

// Device path of an LPT name ("LPT1", any case); "" when it does not resolve.
std::string ResolveLptPort(const std::string& name);

// The number n of a name "LPTn" (any case, n >= 1), or 0 for any other form.
int LptNumber(const std::string& name);

}  // namespace platform
