#pragma once
#include <string>
#include <vector>

#include "link/ConnectionSettings.h"

namespace cli {

// One printer named on the command line.
enum class TargetKind { Serial, Bluetooth, Usb, Tcp };

struct Target {
  TargetKind kind = TargetKind::Tcp;
  std::string value;  // COM3; a device interface path or "" (the first USB printer); HOST[:PORT]

  // As the command line gives it ("--tcp 127.0.0.1:9100").
  std::string Text() const;
};

// Line values of a serial target, as the options give them.
struct LineOptions {
  int baud = 115200;
  int dataBits = 8;
  std::string parity = "none";  // none, odd, even
  int stopBits = 1;             // 1 or 2
  std::string flow = "none";    // none, dtr
};

// The connection record of a target, as the main window would fill it.
// False with error set when a value is not valid or no USB printer is there.
bool SettingsOfTarget(const Target& target, const LineOptions& line, ConnectionSettings& settings, std::string& error);

// How a connection is attached, as a word: serial, bluetooth, usb or tcp.
const char* InterfaceName(int interfaceCode);
// Its port as a person names it: COM3, a USB device interface path, or
// HOST:PORT for a network printer.
std::string PortName(const ConnectionSettings& settings);

// The main window's stored choice; false with error set when none is stored.
bool StoredSettings(ConnectionSettings& settings, std::string& error);

// Reads a targets file: one target a line ("tcp 192.168.0.5:9100",
// "port COM3", "bt COM5", "usb [PATH]", or a bare HOST[:PORT]); blank lines
// and lines starting with # are skipped. False with error naming the line.
bool ReadTargetsFile(const std::string& path, std::vector<Target>& targets, std::string& error);

}  // namespace cli
