#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/XString.h"
#include "platform/SerialIdentity.h"
#include "port/PortInterface.h"

namespace platform {
class SerialDevice;
}

// Line settings read from a serial port name
// COMn[:baud[:dataBits[:parity[:stopBits[:flowControl]]]]].
struct SerialLine {
  XStringA device;  // COMn
  int baud = 115200;
  int dataBits = 8;     // 5..8
  int parity = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stopBits = 0;     // 0 one, 1 one and a half, 2 two
  int flowControl = 0;  // 0 hardware handshake, 1 XON/XOFF, 2 none
};

// Serial ports (type 32) and Bluetooth virtual serial ports (type 4). COMn
// resolves to a tty (platform SerialNames) once, when the port opens; the
// port then keeps to that device (platform SerialIdentity) until it closes.
// The read thread watches the modem lines (or the XOFF state) to tell
// whether the printer is on-line. A Bluetooth port that loses its link, and
// a tty that hangs up (adapter unplugged, pty master gone), is closed by the
// read thread and reopened only when the same device is back, wherever it
// reappears; a device that cannot be recognised again (a pseudo-terminal)
// never is. Meanwhile the port is off-line and writes fail.
//
// Threading: as CPortInterface. The device is shared by the read thread
// (reads, line checks, reopen) and the caller (writes, open, close); the
// device object serialises opening and closing against them.
class CPortCom : public CPortInterface {
 public:
  enum FlowControl : int { FlowHardware = 0, FlowXonXoff = 1, FlowNone = 2 };
  enum Handshake : int { HandshakeBoth = 0, HandshakeDtrDsr = 1, HandshakeRtsCts = 2 };

  CPortCom();
  ~CPortCom() override;

  void SetUseDeviceSwitch(bool use) override;
  void SetHandshake(int variant) override;
  void SetModemCheck(bool requireCts, bool requireDsr) override;
  bool OpenPort() override;
  void ClosePort() override;
  bool CreateDeviceOption(int portType, const XStringA& portName) override;
  int ReadPort(std::uint8_t* buffer, int length) override;
  int WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) override;

  // Parses a serial port name; false when it is outside the grammar.
  static bool ParsePortName(const XStringA& portName, SerialLine& line);

  const SerialLine& Line() const { return line_; }
  const Timeouts& GetTimeouts() const { return timeouts_; }
  int GetHandshake() const { return handshake_; }
  int GetBluetoothStack() const { return bluetoothStack_; }
  bool ReopenPending() const { return reopenPending_.load(); }
  // The device node the port talks to, and who that device is; empty
  // before the first open.
  std::string DevicePath() const;
  platform::SerialIdentity Identity() const;

 private:
  // Opens the device: the COM name resolved at the first open; again (a
  // reopen from the read thread) only the device recorded then.
  bool OpenPortSerial(bool again = false);
  bool OpenDevice(bool again, const XStringA& label);
  bool OpenPortBluetooth();
  bool CheckModemStatus();
  void ReportLineState(bool online);
  const char* Label() const;
  bool IsBluetooth() const { return portType == PortTypeBluetooth; }

  std::unique_ptr<platform::SerialDevice> device_;
  mutable std::mutex identityLock_;
  platform::SerialIdentity identity_;  // guarded by identityLock_
  SerialLine line_;
  Timeouts timeouts_;
  int handshake_ = HandshakeBoth;
  int inputQueueSize_ = 0;
  std::atomic<bool> reopenPending_{false};
  int bluetoothStack_ = 0;
  int lastModemMask_ = 0;
  bool linesPresent_ = true;  // the device has modem lines (read thread)
  bool deviceSwitch_ = false;
  bool requireCts_ = true;
  bool requireDsr_ = true;
  int lastStatus_ = ConnectStatusInitial;
};
