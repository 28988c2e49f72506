#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/XString.h"

// The port lists of the main window, built afresh each time an interface is
// chosen. Run on the interface thread; they read the device folders only.

// True when the number in a is smaller than the number in b: every "COM" is
// removed and the rest read as a leading decimal integer (not a number: 0).
bool ComparePortNumbers(const XStringA& a, const XStringA& b);

// The COMn names that resolve to a device on this machine, ascending.
std::vector<XStringA> ListSerialPorts();

// The COMn names of Bluetooth virtual serial ports (rfcomm devices),
// ascending; empty unless the process may administer the machine.
std::vector<XStringA> ListBluetoothPorts();

// USB printers that open: names "USB01", "USB02", ... and the device
// interface path of each (printer-class interfaces of any vendor), in
// enumeration order. Interfaces are examined in blocks (0..7, then up to 15,
// 31, ...) and the walk stops after the first block that listed a printer.
// Writes "Attempting to open %s" and "FAILED to open %s" lines to
// diagnostics (standard output unless given), and "No permission to open %s"
// for a printer the user lacks the rights to. Returns the number of such
// printers.
int ListUsbPrinters(std::vector<XStringA>& names, std::vector<std::string>& paths, std::FILE* diagnostics = stdout);

// Index of the listed printer a stored "uPort" names: its device interface
// path (any case), or the device node a former version stored; -1 when none.
int FindUsbPrinter(const std::vector<std::string>& paths, const std::string& stored);
