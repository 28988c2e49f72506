#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/XString.h"
#include "port/PortInterface.h"

class CUsbObserver;
namespace platform {
class UsbDevice;
struct UsbInterface;
}  // namespace platform

// USB printers (type 16). The port name resolves to a device interface path
// (ResolvePortName), which the port opens as a non-blocking device. It does
// not poll the printer to know whether it is there: its hot-plug observer
// calls ChangeConnectState when the device is unplugged or comes back, and
// the port closes or reopens the device. A read or write that finds the
// descriptor stale (unplugged, hung up) closes and reopens it once. An open
// port stays with the physical printer it opened (CUsbIdentity): it never
// reopens another printer that reports the same serial number.
//
// Threading: reads run on the port's read thread, writes, open and close on
// the caller's thread, ChangeConnectState on the observer's thread. All three
// replace the descriptor only under deviceLock_; I/O itself runs outside it
// (the device object keeps a descriptor alive while a read or write uses it,
// and closing cancels their waits first), so ClosePort never waits for I/O.
class CPortUsb : public CPortInterface {
 public:
  static constexpr int kReadWaitMs = 2000;
  // A write of n bytes gives up after (n + kWriteAllowance) * kWriteUnitMs.
  static constexpr int kWriteUnitMs = 50;
  static constexpr int kWriteAllowance = 100;

  CPortUsb();
  ~CPortUsb() override;

  bool OpenPort() override;
  void ClosePort() override;
  bool CreateDeviceOption(int portType, const XStringA& portName) override;
  int ReadPort(std::uint8_t* buffer, int length) override;
  int WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) override;

  // The observer's callback: the device came (true) or went (false); where
  // it came, when the observer found it at another place on the bus.
  void ChangeConnectState(bool connected);
  void ChangeConnectState(bool connected, const platform::UsbInterface& where);

  // The device interface path a USB port name stands for (lower case), by
  // the first matching form: "usbNN[:]" (the NNth device found, 1 when the
  // number is missing, the last when it is too large), "pid_xxxx" or "xxxx"
  // (a product id), "\\?\..." (a path, as it stands), a device node
  // beginning with "/" (the path of the interface behind it; the node itself
  // when none is found), anything else a model name (its product id from the
  // catalogue, else a device whose serial part is that name). Several
  // matching devices give their paths joined by "|", which does not open;
  // none gives "". Enumerates the USB devices; caller's thread only.
  // Devices refused for lack of rights are logged on traceChannel.
  static XStringA ResolvePortName(const XStringA& portName, int traceChannel);

  bool DevicePresent() const { return devicePresent_.load(); }
  // The observer's watch count (0 or 1).
  int ObservedPaths();

 private:
  bool OpenPortUSB();
  // Closes a stale descriptor and opens the device again (deviceLock_ held
  // by the caller); true when it is open afterwards.
  bool ReopenLocked(const char* op, int systemError);

  std::unique_ptr<platform::UsbDevice> device_;
  std::timed_mutex deviceLock_;  // held while the descriptor is opened, closed or replaced
  // Where on the bus the printer was opened; a reopen opens the printer
  // there and never another one with the same path (guarded by deviceLock_).
  std::string place_;
  std::atomic<bool> devicePresent_{false};
  std::unique_ptr<CUsbObserver> observer_;  // last: stopped before the members its callback uses
};
