/*
 * Lists present devices through SetupAPI: the interfaces of a given interface class, with their
 * paths, instance ids and location text, and the devices of the Ports class, with their PortName
 * and instance ids. Each list comes from one device information set, which is destroyed before
 * returning; entries whose details cannot be read are skipped.
 */
#include "DeviceList.h"

#include <windows.h>
// The SetupAPI declarations need windows.h first.
#include <setupapi.h>

#include <cctype>
#include <vector>

#include "Text.h"

namespace platform::win {
namespace {

// {4d36e978-e325-11ce-bfc1-08002be10318}: the Ports (COM and LPT) class.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD needed = 0;
  ::SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &needed);
  // The first call only reports the length in wide characters, terminator included; the buffer
  // gets one extra zeroed character.
  if (needed == 0) return {};
  std::vector<wchar_t> id(needed + 1, L'\0');
  if (!::SetupDiGetDeviceInstanceIdW(set, &device, id.data(), needed, nullptr)) return {};
  return Narrow(id.data());
}

std::string TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[512] = {};
  DWORD type = 0;
  // One character is held back from the size given, so the zero-filled buffer always keeps a
  // terminator; a value of any type other than REG_SZ gives empty text.
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                           sizeof text - sizeof(wchar_t), nullptr) ||
      type != REG_SZ) {
    return {};
  }
  return Narrow(text);
}

}  // namespace

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<InterfaceEntry> PresentInterfaces(const GUID& guid) {
  std::vector<InterfaceEntry> out;
  HDEVINFO set = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return out;
  SP_DEVICE_INTERFACE_DATA item{};
  item.cbSize = sizeof item;
  for (DWORD i = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &item); ++i) {
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &needed, nullptr);
    // A reported size below the fixed part of the detail struct means the size query failed.
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<unsigned char> storage(needed, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // cbSize must be the size of the fixed struct, not of the larger buffer that holds the path.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &item, detail, needed, nullptr, &device)) continue;
    InterfaceEntry entry;
    entry.path = Narrow(detail->DevicePath);
    entry.instanceId = InstanceId(set, device);
    entry.location = TextProperty(set, device, SPDRP_LOCATION_INFORMATION);
    out.push_back(std::move(entry));
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return out;
}

std::vector<PortEntry> PresentPorts() {
  std::vector<PortEntry> out;
  HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return out;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    // Devices without a readable device key or a string PortName are left out.
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS read = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    ::RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) continue;
    PortEntry entry;
    entry.portName = Narrow(name);
    entry.instanceId = InstanceId(set, device);
    // Bluetooth is judged by the instance id starting with bthenum\, compared in lower case.
    entry.bluetooth = Lower(entry.instanceId).rfind("bthenum\\", 0) == 0;
    out.push_back(std::move(entry));
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return out;
}

}  // namespace platform::win
