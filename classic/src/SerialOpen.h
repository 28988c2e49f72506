#pragma once
#include "LineWaits.h"
#include "link/ConnectionSettings.h"
#include "platform/SerialDevice.h"

namespace classic {

// Opens a serial or Bluetooth port by its COM name the older build's way:
// three attempts 400 ms apart, the line settings and handshake, the test
// byte 00 and the DSR check. timeouts receives the read time-outs of the
// open port. False (device closed) on any failure.
[[nodiscard]] bool OpenSerialPort(platform::SerialDevice& device, const ConnectionSettings& settings,
                                  ClassicTimeouts& timeouts);
// Lets the last bytes out, discards unread input, waits 200 ms and closes.
void CloseSerialPort(platform::SerialDevice& device, const ClassicTimeouts& timeouts);

}  // namespace classic
