#include "platform/ParallelNames.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "DeviceList.h"
#include "NumberedName.h"
#include "Text.h"

namespace platform {
namespace {

constexpr int kMaxLptNumber = 9999;

// The LPTn names the system knows: the Ports class devices and the DOS
// device names (QueryDosDevice lists every one it has).
std::set<int> KnownLptNumbers() {
  std::set<int> numbers;
  for (const win::PortEntry& port : win::PresentPorts()) {
    if (const int n = LptNumber(port.portName); n > 0) numbers.insert(n);
  }
  std::vector<wchar_t> names(65536, L'\0');
  const DWORD length = ::QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
  for (DWORD i = 0; i < length && names[i] != L'\0';) {
    const std::wstring name(&names[i]);
    if (const int n = LptNumber(win::Narrow(name)); n > 0) numbers.insert(n);
    i += static_cast<DWORD>(name.size()) + 1;
  }
  return numbers;
}

std::string DeviceName(int n) {
  return "\\\\.\\LPT" + std::to_string(n);
}

}  // namespace

int LptNumber(const std::string& name) {
  return detail::NumberedName(name, "LPT", kMaxLptNumber);
}

std::vector<LptPort> EnumerateLptPorts() {
  std::vector<LptPort> ports;
  for (const int n : KnownLptNumbers()) ports.push_back({n, DeviceName(n)});
  return ports;
}

std::vector<LptPort> EnumerateLptPortsIn(const std::string&, const std::string&) {
  // Windows names its parallel ports itself: there are no link or device
  // folders to read, so the folders are not used.
  return EnumerateLptPorts();
}

std::string ResolveLptPort(const std::string& name) {
  // Windows opens LPTn by its device name; whether it exists shows when it
  // is opened (a name the system does not know then opens as not found).
  const int n = LptNumber(name);
  return n > 0 ? DeviceName(n) : std::string();
}

}  // namespace platform
