#include "platform/SerialNames.h"

#include <windows.h>

#include <cstdlib>
#include <map>

#include "ComNames.h"
#include "DeviceList.h"
#include "NumberedName.h"
#include "Text.h"
#include "platform/SerialScan.h"

namespace platform {
namespace {

constexpr int kMaxComNumber = 9999;

void AddSerialCommNames(std::map<int, win::KnownCom>& known) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256] = {};
    wchar_t data[64] = {};
    DWORD nameLength = 255;
    DWORD dataSize = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS r =
        ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || type != REG_SZ) continue;
    const int n = ComNumber(win::Narrow(data));
    if (n > 0) known[n].number = n;
  }
  ::RegCloseKey(key);
}

void AddDosDeviceNames(std::map<int, win::KnownCom>& known) {
  std::vector<wchar_t> names(65536, L'\0');
  const DWORD length = ::QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
  for (DWORD i = 0; i < length && names[i] != L'\0';) {
    const std::wstring name(&names[i]);
    const int n = ComNumber(win::Narrow(name));
    if (n > 0) known[n].number = n;
    i += static_cast<DWORD>(name.size()) + 1;
  }
}

}  // namespace

namespace win {

std::vector<KnownCom> KnownComPorts() {
  std::map<int, KnownCom> known;
  for (const PortEntry& port : PresentPorts()) {
    const int n = ComNumber(port.portName);
    if (n <= 0) continue;
    known[n] = KnownCom{n, port.instanceId, port.bluetooth};
  }
  AddSerialCommNames(known);
  AddDosDeviceNames(known);
  std::vector<KnownCom> out;
  for (const auto& [number, com] : known) out.push_back(com);
  return out;
}

std::string ComDeviceName(int number) {
  return "\\\\.\\COM" + std::to_string(number);
}

int ComNumberOfName(const std::string& name) {
  const std::size_t slash = name.find_last_of('\\');
  return ComNumber(slash == std::string::npos ? name : name.substr(slash + 1));
}

}  // namespace win

std::string ComLinksFolder() {
  // Windows names its serial ports itself; the folder is only reported, as
  // on other systems, for a caller that lists it.
  const char* env = std::getenv("VELMARA_COM_LINKS");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string();
}

int ComNumber(const std::string& name) {
  return detail::NumberedName(name, "COM", kMaxComNumber);
}

std::vector<ComPort> EnumerateComPorts() {
  std::vector<ComPort> ports;
  for (const win::KnownCom& com : win::KnownComPorts()) {
    ports.push_back({com.number, win::ComDeviceName(com.number), com.bluetooth});
  }
  return ports;
}

std::string ResolveComPort(const std::string& name) {
  // The system keeps each device's COM number (its own COM database) and
  // opens COMn by its device name; whether it exists shows when it is
  // opened. Ports a program adds at run time (Wine's links, some virtual
  // port drivers) are in no list, so no list is asked here.
  const int n = ComNumber(name);
  return n > 0 ? win::ComDeviceName(n) : std::string();
}

}  // namespace platform
