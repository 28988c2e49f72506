/*
 * Lists present USB printer and HID interfaces, maps between their lower-case interface paths and
 * the names used to open them, and makes trial opens. It also keeps a process-wide count of USB
 * paths held open by UsbDevice. TryOpenUsbNode takes UsbOpenLock and reports a held path as
 * present without opening it, since the device allows one open at a time.
 */
#include "platform/UsbPrinters.h"

#include <windows.h>

#include <map>

#include "DeviceList.h"
#include "IoWinError.h"
#include "Text.h"
#include "UsbHeld.h"

namespace platform {
namespace win {
namespace {

std::mutex g_heldLock;
// Maps each lower-case path to its number of holds. A path held twice stays held until released
// twice.
std::map<std::string, int> g_held;  // guarded by g_heldLock

}  // namespace

void HoldUsbPath(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_heldLock);
  ++g_held[Lower(path)];
}

void ReleaseUsbPath(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_heldLock);
  const auto it = g_held.find(Lower(path));
  // Releasing a path that is not held does nothing, and an entry is removed when its count reaches
  // zero.
  if (it != g_held.end() && --it->second <= 0) g_held.erase(it);
}

bool IsUsbPathHeld(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_heldLock);
  return g_held.count(Lower(path)) > 0;
}

std::mutex& UsbOpenLock() {
  // A function-local static, created on first use and shared by every caller.
  static std::mutex lock;
  return lock;
}

}  // namespace win

namespace {

// The device interface classes: USB printing ({28d78fad-5a12-11d1-ae5b-0000f803a8c2})
// and HID ({4d1e55b2-f16f-11cf-88cb-001111000030}).
constexpr GUID kUsbPrintInterface = {0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};
constexpr GUID kHidInterface = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The four characters after a tag such as "vid_" in a lower-case path.
std::string IdAfter(const std::string& path, const char* tag) {
  const std::size_t at = path.find(tag);
  // The tag must be four characters long and followed by four more: a tag found at position 10
  // needs a path of at least 18 characters.
  if (at == std::string::npos || at + 4 + 4 > path.size()) return {};
  return path.substr(at + 4, 4);
}

}  // namespace

std::vector<UsbInterface> EnumerateUsbInterfaces(UsbInterfaceClass kind) {
  std::vector<UsbInterface> out;
  for (const win::InterfaceEntry& entry :
       win::PresentInterfaces(kind == UsbInterfaceClass::Printer ? kUsbPrintInterface : kHidInterface)) {
    UsbInterface item;
    item.path = win::Lower(entry.path);
    // The node keeps the system's case, while path is lower case for comparisons.
    item.node = entry.path;  // Windows opens the interface by its path
    item.vendorId = IdAfter(item.path, "vid_");
    item.productId = IdAfter(item.path, "pid_");
    // The location when there is one, else the instance id.
    item.place = entry.location.empty() ? entry.instanceId : entry.location;
    // Only USB interfaces (a HID interface of another bus has no vendor id).
    if (item.vendorId.empty() || item.productId.empty()) continue;
    out.push_back(std::move(item));
  }
  return out;
}

IoStatus TryOpenUsbNode(const std::string& node) {
  std::lock_guard<std::mutex> hold(win::UsbOpenLock());
  if (node.empty()) return StatusOf(IoResult::NotFound);
  if (win::IsUsbPathHeld(node)) return IoStatus{};
  // Share mode 0 asks for sole access, and the handle is closed at once, so only openability is
  // tested.
  HANDLE h = ::CreateFileW(win::Wide(node).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return StatusFromWinError(::GetLastError());
  ::CloseHandle(h);
  return IoStatus{};
}

std::string UsbNodeOf(const std::string& path) {
  const std::string wanted = win::Lower(path);
  if (wanted.rfind("\\\\?\\", 0) != 0) return wanted.rfind("\\\\.\\", 0) == 0 ? path : std::string();
  for (const UsbInterfaceClass kind : {UsbInterfaceClass::Printer, UsbInterfaceClass::Hid}) {
    for (const UsbInterface& item : EnumerateUsbInterfaces(kind)) {
      if (item.path == wanted) return item.node;
    }
  }
  // No present interface has that path.
  return {};
}

std::string UsbInterfacePathOfNode(const std::string& node) {
  const std::string wanted = win::Lower(node);
  for (const UsbInterfaceClass kind : {UsbInterfaceClass::Printer, UsbInterfaceClass::Hid}) {
    for (const UsbInterface& item : EnumerateUsbInterfaces(kind)) {
      // The node is compared without regard to case.
      if (win::Lower(item.node) == wanted) return item.path;
    }
  }
  return {};
}

}  // namespace platform
