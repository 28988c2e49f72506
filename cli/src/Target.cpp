/*
 * Turns the printers named on the command line into the connection record the link layer uses, and
 * reads targets files. SettingsOfTarget checks each kind in its own way: a COM name plus line
 * options for serial and Bluetooth, a given path or the first listed USB printer, or an IPv4 host
 * with an optional port for TCP. For TCP the port number goes into the baud field and the host
 * goes into port behind "NET", and PortName undoes that packing. StoredSettings loads the main
 * window's stored choice instead, and looks a USB path up again among the printers present now.
 */
#include "cli/src/Target.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "cli/src/CliCommon.h"
#include "foundation/DottedAddress.h"
#include "link/PortLists.h"
#include "link/StoredConnection.h"

namespace cli {

namespace {

// A number in a target takes at most nine digits; a longer one, leading
// zeros included, is refused.
constexpr std::size_t kTargetDigits = 9;

// COMn with n from 1 to 254, any case.
bool IsComName(const std::string& text) {
  // Needs the prefix plus at least one digit; the prefix is accepted only as "COM", "com" or
  // "Com".
  if (text.size() < 4) return false;
  const std::string head = text.substr(0, 3);
  if (head != "COM" && head != "com" && head != "Com") return false;
  long long n = 0;
  // Example: "COM255" and "COM0" fall outside 1 to 254 and are refused.
  return ParseDecimal(text.substr(3), kTargetDigits, 1, 254, n);
}

std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// "FILE:LINE", the start of a targets-file error.
std::string LineLabel(const std::string& path, int number) {
  std::string label = path;
  label += ':';
  label += std::to_string(number);
  return label;
}

}  // namespace

std::string Target::Text() const {
  switch (kind) {
    case TargetKind::Serial:
      return "--port " + value;
    case TargetKind::Bluetooth:
      return "--bt " + value;
    case TargetKind::Usb:
      return value.empty() ? "--usb" : "--usb " + value;
    case TargetKind::Tcp:
      return "--tcp " + value;
  }
  return value;
}

bool SettingsOfTarget(const Target& target, const LineOptions& line, ConnectionSettings& s, std::string& error) {
  s = ConnectionSettings{};
  switch (target.kind) {
    case TargetKind::Serial:
    case TargetKind::Bluetooth: {
      if (!IsComName(target.value)) {
        error = "\"" + target.value + "\" is no COM name (COM1 to COM254)";
        return false;
      }
      // The stored name is upper-cased, so "com3" becomes "COM3".
      s.port = XStringA(Upper(target.value));
      s.interfaceCode = target.kind == TargetKind::Serial ? InterfaceSerial : InterfaceBluetooth;
      static constexpr int kRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
      bool known = false;
      // Only an exact member of the list passes; for example, 14400 is refused.
      for (const int rate : kRates) known = known || rate == line.baud;
      if (!known) {
        error = "--baud must be one of 2400, 4800, 9600, 19200, 38400, 57600, 115200";
        return false;
      }
      s.baud = line.baud;
      if (line.dataBits != 7 && line.dataBits != 8) {
        error = "--data-bits must be 7 or 8";
        return false;
      }
      s.dataBits = line.dataBits;
      static const char* const kParities[] = {"none", "odd", "even"};
      // -1 means no match; otherwise the index gives none=0, odd=1, even=2.
      s.parity = -1;
      for (int i = 0; i < 3; ++i) {
        if (line.parity == kParities[i]) s.parity = i;
      }
      if (s.parity < 0) {
        error = "--parity must be none, odd or even";
        return false;
      }
      if (line.stopBits != 1 && line.stopBits != 2) {
        error = "--stop-bits must be 1 or 2";
        return false;
      }
      // Two stop bits are stored as 2 and one stop bit as 0.
      s.stopBits = line.stopBits == 2 ? 2 : 0;
      if (line.flow != "none" && line.flow != "dtr") {
        error = "--flow must be none or dtr";
        return false;
      }
      s.flowControl = line.flow == "dtr" ? 1 : 0;
      return true;
    }
    case TargetKind::Usb: {
      s.interfaceCode = InterfaceUsb;
      // A given path is taken without checking it against the list.
      if (!target.value.empty()) {
        s.port = XStringA(target.value);
        return true;
      }
      std::vector<XStringA> names;
      std::vector<std::string> paths;
      const int refused = ListUsbPrinters(names, paths, nullptr);
      // ListUsbPrinters returns a count of printers that exist but could not be opened, which
      // tells a permission problem apart from an empty bus; when several printers are listed, the
      // first is used.
      if (paths.empty()) {
        error = refused > 0 ? "a USB printer is there, but this user may not open it" : "no USB printer found";
        return false;
      }
      s.port = XStringA(paths.front());
      return true;
    }
    case TargetKind::Tcp: {
      std::string host = target.value;
      long long port = 9100;
      const std::size_t colon = host.rfind(':');
      if (colon != std::string::npos) {
        if (!ParseDecimal(host.substr(colon + 1), kTargetDigits, 1, 65535, port)) {
          error = "the TCP port in \"" + target.value + "\" must be a number from 1 to 65535";
          return false;
        }
        host = host.substr(0, colon);
      }
      DottedAddressBytes address{};
      if (!ParseDottedAddress(host, address)) {
        error = "\"" + host + "\" is no IPv4 address (four numbers 0 to 255)";
        return false;
      }
      s.interfaceCode = InterfaceTcpIp;
      s.port = XStringA("NET" + host);
      s.baud = static_cast<int>(port);
      return true;
    }
  }
  // Reached only for a kind outside the enumeration.
  return false;
}

const char* InterfaceName(int interfaceCode) {
  switch (interfaceCode) {
    case InterfaceBluetooth:
      return "bluetooth";
    case InterfaceUsb:
      return "usb";
    case InterfaceTcpIp:
      return "tcp";
    default:
      return "serial";
  }
}

std::string PortName(const ConnectionSettings& settings) {
  if (settings.interfaceCode == InterfaceTcpIp) {
    return settings.NetworkAddress().Str() + ":" + std::to_string(settings.baud);
  }
  return settings.port.Str();
}

bool StoredSettings(ConnectionSettings& s, std::string& error) {
  // The record is reset first, so fields from an earlier use cannot remain.
  s = ConnectionSettings{};
  // A value the store lacks keeps the record's default (the window's lists
  // would show their first entries).
  if (!ReadStoredConnection(s)) {
    error = "no printer given (--port, --bt, --usb, --tcp or --targets) and the main window has stored none";
    return false;
  }
  if (s.interfaceCode == InterfaceUsb) {
    // The stored path, or a device node a former version stored, as the window finds it.
    std::vector<XStringA> names;
    std::vector<std::string> paths;
    ListUsbPrinters(names, paths, nullptr);
    const int at = FindUsbPrinter(paths, s.port.Str());
    // When no listed printer matches (at < 0), the stored path is kept as it is.
    if (at >= 0) s.port = XStringA(paths[static_cast<std::size_t>(at)]);
  }
  return true;
}

bool ReadTargetsFile(const std::string& path, std::vector<Target>& targets, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the targets file \"" + path + "\"";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::stringstream words(line);
    std::string kind;
    std::string value;
    words >> kind;
    // Only the first word decides about a comment; a later "#" is read as part of the value. Words
    // after the second are ignored.
    if (kind.empty() || kind[0] == '#') continue;
    words >> value;
    Target t;
    if (kind == "tcp") {
      t = {TargetKind::Tcp, value};
    } else if (kind == "port") {
      t = {TargetKind::Serial, value};
    } else if (kind == "bt") {
      t = {TargetKind::Bluetooth, value};
    } else if (kind == "usb") {
      t = {TargetKind::Usb, value};
    } else if (value.empty()) {
      // A single word that names no kind is taken as a TCP host; an unknown kind followed by a
      // value is an error.
      t = {TargetKind::Tcp, kind};
    } else {
      error = LineLabel(path, number) + R"(: expected "tcp|port|bt|usb VALUE" or HOST[:PORT])";
      return false;
    }
    // "usb" may stand alone: an empty value later selects the first USB printer.
    if (t.kind != TargetKind::Usb && t.value.empty()) {
      error = LineLabel(path, number) + ": \"" + kind + "\" needs a value";
      return false;
    }
    // Targets are appended to what the vector already holds; when a later line fails, the lines
    // read before it stay in the vector.
    targets.push_back(t);
  }
  return true;
}

}  // namespace cli
