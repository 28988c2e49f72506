/*
 * Builds the port lists for choosing a connection: serial COM ports, Bluetooth COM ports and USB
 * printer interfaces, and finds a stored USB path in that last list. COM names are sorted by their
 * number rather than as text. USB printers fill two parallel vectors: a display name (USB01, USB02
 * …) and the device path at the same index. FindUsbPrinter searches those paths later.
 */
#include "link/PortLists.h"

#include <algorithm>
#include <climits>

#include "platform/SerialNames.h"
#include "platform/UsbPrinters.h"
#include "platform/Users.h"

namespace {

// Device paths longer than this are not listed; the stored "uPort" and the
// port layer expect at most 255 characters.
constexpr std::size_t kMaxDevicePath = 255;
// The printer interfaces are walked eight first, then in doubling blocks.
constexpr std::size_t kFirstUsbBlockEnd = 8;

// Leading decimal integer of text, 0 when it does not start with one;
// clamped instead of overflowing.
long long LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    // Clamping at each digit keeps n at most INT_MAX, so n * 10 + 9 never overflows long long,
    // however long the digit run is.
    if (n > INT_MAX) n = INT_MAX;
  }
  return negative ? -n : n;
}

// Erases every "COM", so "COM12" becomes "12" and "COM3" becomes "3".
std::string WithoutCom(const XStringA& name) {
  std::string s = name.Str();
  for (std::size_t at; (at = s.find("COM")) != std::string::npos;) s.erase(at, 3);
  return s;
}

// The COM1..COM254 ports present now (or only the Bluetooth ones), sorted
// by number.
std::vector<XStringA> SortedNames(bool bluetoothOnly) {
  std::vector<XStringA> names;
  for (const platform::ComPort& p : platform::EnumerateComPorts()) {
    // Numbers outside 1..254 are dropped, as are non-Bluetooth ports when only Bluetooth ones are
    // wanted.
    if (p.number < 1 || p.number > 254 || (bluetoothOnly && !p.bluetooth)) continue;
    XStringA name;
    name.Format("COM%d", p.number);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), ComparePortNumbers);
  return names;
}

}  // namespace

// Compares numerically, so COM3 sorts before COM12. A plain string compare would put COM12 first.
bool ComparePortNumbers(const XStringA& a, const XStringA& b) {
  return LeadingNumber(WithoutCom(a)) < LeadingNumber(WithoutCom(b));
}

std::vector<XStringA> ListSerialPorts() {
  return SortedNames(false);
}

std::vector<XStringA> ListBluetoothPorts() {
  // A caller without administrator rights always gets an empty Bluetooth list.
  if (!platform::IsAdministrator()) return {};
  return SortedNames(true);
}

int ListUsbPrinters(std::vector<XStringA>& names, std::vector<std::string>& paths, std::FILE* diagnostics) {
  const std::vector<platform::UsbInterface> interfaces =
      platform::EnumerateUsbInterfaces(platform::UsbInterfaceClass::Printer);
  int refused = 0;
  platform::VisitUsbInterfacesInBlocks(
      interfaces, kFirstUsbBlockEnd,
      [&](const platform::UsbInterface& found) {
        const std::string& path = found.path;
        // Over-long paths are skipped silently and are not counted as refused.
        if (path.size() > kMaxDevicePath) return;
        if (diagnostics != nullptr) std::fprintf(diagnostics, "Attempting to open %s\n", path.c_str());
        const platform::IoStatus opened = platform::TryOpenUsbNode(found.node);
        if (!opened.Ok()) {
          if (diagnostics != nullptr) std::fprintf(diagnostics, "FAILED to open %s\n", path.c_str());
          // Only a Denied result adds to the returned count; other open failures just leave the
          // interface out.
          if (opened.result == platform::IoResult::Denied) {
            ++refused;
            if (diagnostics != nullptr) std::fprintf(diagnostics, "No permission to open %s\n", found.node.c_str());
          }
          return;
        }
        XStringA name;
        // Numbering from paths.size() keeps names and paths parallel: the first accepted interface
        // is "USB01" at index 0, the second "USB02".
        name.Format("USB%02d", static_cast<int>(paths.size()) + 1);
        names.push_back(name);
        paths.push_back(path);
      },
      [&paths] { return !paths.empty(); });
  return refused;
}

int FindUsbPrinter(const std::vector<std::string>& paths, const std::string& stored) {
  if (stored.empty()) return -1;
  std::string wanted = stored;
  // A value starting with '/' is a device node and is mapped to its interface path. Any other
  // value is ASCII-lowercased and then compared exactly.
  if (stored[0] == '/') {
    wanted = platform::UsbInterfacePathOfNode(stored);
  } else {
    for (char& c : wanted) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // An empty mapped path matches nothing, so the result is -1.
    if (!wanted.empty() && paths[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}
