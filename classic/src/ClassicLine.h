#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "link/ConnectionSettings.h"

namespace classic {

// Read and write time-outs of an open line, as the older build sets them on
// a serial port: a read waits at most constant + multiplier x length ms in
// all, and ends interval ms after the last byte once bytes have come; a
// write waits at most constant + multiplier x length ms.
struct LineTimeouts {
  int readIntervalMs = 10;
  int readMultiplierMs = 10;
  int readConstantMs = 1000;
  int writeMultiplierMs = 1000;
  int writeConstantMs = 1000;
};

// One opened byte line under the older build's connection: a serial or
// Bluetooth tty, a USB printer node or a TCP socket. Every call is bounded
// by the line's time-outs; one thread at a time.
class Line {
 public:
  virtual ~Line() = default;
  // Bytes read into area (at most length); 0 when none came in time, -1 when
  // the line failed.
  virtual int Read(std::uint8_t* area, int length) = 0;
  // Bytes written; short when the time ran out, -1 when the line failed.
  virtual int Write(const std::uint8_t* bytes, int length) = 0;
  // Releases the line with the close sequence of its kind.
  virtual void Close() = 0;
};

// Opens a serial (bluetooth false) or Bluetooth tty by its COM name with the
// line settings, the test byte and the DSR check; nullptr on failure.
std::unique_ptr<Line> OpenSerialLine(const ConnectionSettings& settings, bool bluetooth);
// Opens a USB printer by its device interface path; nullptr on failure.
std::unique_ptr<Line> OpenUsbLine(const std::string& path);
// Connects to an IPv4 address in dotted form and a TCP port; nullptr on failure.
std::unique_ptr<Line> OpenTcpLine(const std::string& address, int port);

}  // namespace classic
