#pragma once
#include <string>
#include <vector>

#include "platform/SerialNames.h"

namespace platform {

// The folder of comN links: $VELMARA_COM_LINKS when set and not empty, else
// /etc/velmara/com.
std::string ComLinksFolder();

// EnumerateComPorts with both folders given: linksFolder holds the comN
// links, devFolder the ttyS/ttyUSB/ttyACM/rfcomm nodes ("/dev"). Reads the
// folders and opens ttyS nodes for a moment (non-blocking) to ask for their
// UART type; blocks only as long as the file system does.
std::vector<ComPort> EnumerateComPortsIn(const std::string& linksFolder, const std::string& devFolder);

// The number n of a name "COMn" (any case, n >= 1), or 0 when the name has
// another form.
int ComNumber(const std::string& name);

}  // namespace platform
