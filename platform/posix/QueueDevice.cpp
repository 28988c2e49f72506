// Which device node a print queue's device URI sends its jobs to.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include "DeviceTree.h"
#include "QueueDevice_p.h"
#include "platform/Spooler.h"

namespace platform {
namespace {

// The value of one hex digit in either case, or -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; a broken escape stays as it is.
std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two hex digits after the '%'. "a%2Fb" becomes "a/b", while "50%" and "%zz"
    // stay as they are.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The parts of scheme://authority/path?query (or scheme:/path?query).
struct UriParts {
  std::string scheme, authority, path, query;
};

UriParts Split(const std::string& uri) {
  UriParts p;
  const std::size_t colon = uri.find(':');
  if (colon == std::string::npos) return p;
  p.scheme = Lower(uri.substr(0, colon));
  std::string rest = uri.substr(colon + 1);
  const std::size_t q = rest.find('?');
  if (q != std::string::npos) {
    p.query = rest.substr(q + 1);
    rest.erase(q);
  }
  if (rest.rfind("//", 0) == 0) {
    const std::size_t slash = rest.find('/', 2);
    p.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  p.path = PercentDecoded(rest);
  return p;
}

// Item keys are lower-cased before the comparison, so key must be passed in lower case. The first
// match wins, and its value is percent-decoded. A missing key gives an empty string.
std::string QueryValue(const std::string& query, const std::string& key) {
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(at, end - at);
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos && Lower(item.substr(0, eq)) == key) return PercentDecoded(item.substr(eq + 1));
    at = end + 1;
  }
  return std::string();
}

// A file that cannot be read gives an empty string, because getline fails and leaves line empty.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return Trimmed(line);
}

// "MFG:ACME;MDL:Receipt 80;SN:123;" -> upper-case keys and their values.
std::map<std::string, std::string> DeviceIdFields(const std::string& id) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < id.size()) {
    std::size_t end = id.find(';', at);
    if (end == std::string::npos) end = id.size();
    const std::string item = id.substr(at, end - at);
    const std::size_t colon = item.find(':');
    if (colon != std::string::npos) {
      std::string key = Trimmed(item.substr(0, colon));
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // A later duplicate key overwrites an earlier one; items without ':' are skipped.
      fields[key] = Trimmed(item.substr(colon + 1));
    }
    at = end + 1;
  }
  return fields;
}

// Tries the aliases in the order given and returns the first one present with a non-empty value.
std::string FieldOf(const std::map<std::string, std::string>& fields, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    auto it = fields.find(k);
    if (it != fields.end() && !it->second.empty()) return it->second;
  }
  return std::string();
}

}  // namespace

namespace detail {

bool UsbUriNamesInterface(const std::string& deviceUri, const std::string& interfaceDir) {
  const UriParts uri = Split(deviceUri);
  // The URI's authority carries the maker and its path carries the model; both are trimmed and
  // compared without regard to case.
  if (uri.scheme != "usb") return false;
  const std::string make = Lower(Trimmed(PercentDecoded(uri.authority)));
  std::string model = uri.path;
  if (!model.empty() && model[0] == '/') model.erase(0, 1);
  model = Lower(Trimmed(model));
  if (make.empty() || model.empty()) return false;

  // The printer's own device id names it best; the USB strings stand in when
  // it has none.
  const std::string usbDevice = interfaceDir + "/..";
  const auto id = DeviceIdFields(FirstLine(interfaceDir + "/ieee1284_id"));
  std::string deviceMake = FieldOf(id, {"MFG", "MANUFACTURER"});
  std::string deviceModel = FieldOf(id, {"MDL", "MODEL"});
  std::string serial = FieldOf(id, {"SN", "SERN", "SERIALNUMBER"});
  // Each field falls back on its own. A device id with only MFG still takes its model from the USB
  // product string in the folder above the interface.
  if (deviceMake.empty()) deviceMake = FirstLine(usbDevice + "/manufacturer");
  if (deviceModel.empty()) deviceModel = FirstLine(usbDevice + "/product");
  if (serial.empty()) serial = FirstLine(usbDevice + "/serial");
  if (Lower(deviceMake) != make || Lower(deviceModel) != model) return false;

  // Without a serial number in the URI the maker and model are all there is.
  const std::string wantedSerial = QueryValue(uri.query, "serial");
  // A serial number given in the URI must match exactly, case included.
  return wantedSerial.empty() || wantedSerial == serial;
}

}  // namespace detail

// devicePath must be a character device; anything else never matches.
bool DeviceUriNamesDevice(const std::string& deviceUri, const std::string& devicePath) {
  struct stat device {};
  if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;

  // A path in the URI that leads (through any links) to the same device node.
  const UriParts uri = Split(deviceUri);
  struct stat target {};
  // Comparing device numbers (st_rdev) instead of paths lets a link, or another name for the same
  // node, match.
  if (!uri.path.empty() && uri.path[0] == '/' && ::stat(uri.path.c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
      target.st_rdev == device.st_rdev) {
    return true;
  }

  // A USB printer named by maker, model and serial number.
  if (uri.scheme == "usb") {
    // The node's folder under the sys root is found by its major:minor numbers, and its "device"
    // entry is the interface folder that UsbUriNamesInterface reads.
    const std::string node = devtree::SysRoot() + "/dev/char/" + std::to_string(major(device.st_rdev)) + ":" +
                             std::to_string(minor(device.st_rdev)) + "/device";
    return detail::UsbUriNamesInterface(deviceUri, node);
  }
  return false;
}

}  // namespace platform
