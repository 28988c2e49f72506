#pragma once
#include <map>

#include "foundation/XSingleton.h"
#include "foundation/XString.h"
#include "foundation/XStringAList.h"

// Keeps printer queues of the system spooler off a COM or LPT port while the
// program has that port open, and answers questions about Bluetooth virtual
// serial devices.
//
// This build has no printer spooler and no device manager: no queue ever
// holds a port and no Bluetooth serial device is known, so every operation
// answers "nothing found" (or success without effect) at once. None of them
// blocks. Called only from the thread that owns the port list manager.
class CDriverHelper : public XSingleton<CDriverHelper> {
 public:
  // Stack kinds answered by GetBluetoothStackKind.
  enum StackKind : int { StackOther = 0, StackMicrosoft = 1, StackToshiba = 2, StackIvt = 3, StackNotAdmin = -99 };

  CDriverHelper() = default;
  ~CDriverHelper() override;

  // Moves every spooler queue that uses portName (e.g. "COM3") to "FILE:".
  // True when every such queue was moved; errorText collects what failed.
  // Here: no queue uses any port, so true and errorText is left as it is.
  bool MoveWindowsDriverPort(const XStringA& portName, XStringA& errorText);

  // Gives the queues moved off portName their port back. True when every
  // moved queue got its port back (here: none was moved).
  bool RestoreWindowsDriverPort(const XStringA& portName);

  // Appends the COMn names of Bluetooth virtual serial ports (here: none).
  void ListBluetoothPorts(XStringAList& ports);

  // 1 Microsoft, 2 Toshiba, 3 IVT, 0 other or not found, -99 without
  // administrator rights. Here: 0, the device is never found.
  int GetBluetoothStackKind(const XStringA& portName);

  // 1 enabled and working, 0 otherwise, -1 no device of that name (here: -1).
  int GetDeviceState(const XStringA& portName);

  // Number of queues currently moved off their port (always 0 here).
  int MovedQueueCount() const { return static_cast<int>(movedQueues_.size()); }

 private:
  struct MovedQueue {
    XStringA originalPort;  // as the spooler stored it, e.g. "COM3:"
    int originalAttributes = 0;
  };
  std::map<XStringA, MovedQueue> movedQueues_;  // queue name -> where it was
};

// Switches a Bluetooth virtual serial device on or off.
class CDevManHelper {
 public:
  // 1 done, 0 no such device, -1 device class unknown. Here: 0 at once,
  // because no Bluetooth serial device is known. Never blocks.
  static int SetUsage(const XStringA& portName, bool enable);
};
