#pragma once
#include <map>
#include <string>

#include "foundation/XSingleton.h"
#include "foundation/XString.h"
#include "foundation/XStringAList.h"
#include "platform/Process.h"

// Keeps the print server's queues off a COM or LPT port while the program
// has that port open, and answers questions about Bluetooth serial devices.
//
// On this system the print server's queues send their jobs to a device URI.
// Holding a port pauses every queue whose URI names the port's device (the
// same device node, links followed, or the same USB printer), so the server
// sends nothing to it; jobs keep queuing and print once the port is given
// back. Queues that were already paused stay paused. The record of held
// queues stands in for the moved-queue record of a spooler that moves queues
// to another port; each hold is also written to the settings store
// (CQueueHoldRecord), so that the next run gives back the queues of a run
// that died holding them.
//
// Threading: called only from the thread that owns the port list manager.
// Move and Restore talk to the print server: each request is bounded (a few
// seconds; see platform::Spooler). The Bluetooth questions never block.
class CDriverHelper : public XSingleton<CDriverHelper> {
 public:
  // Stack kinds answered by GetBluetoothStackKind.
  enum StackKind : int { StackOther = 0, StackMicrosoft = 1, StackToshiba = 2, StackIvt = 3, StackNotAdmin = -99 };

  CDriverHelper();
  ~CDriverHelper() override;

  // Holds every print queue that uses the device of portName ("COM3",
  // "LPT1"). True when every such queue is held (or none uses it);
  // errorText collects what failed, one text after the other. No print
  // server, or no right to pause queues: false, and the port may still be
  // opened. Without the print server's client library the port has no
  // queues: false, and errorText says so.
  bool MoveWindowsDriverPort(const XStringA& portName, XStringA& errorText);

  // Lets the queues held for portName print again. A queue is resumed only
  // while it still shows the message a hold set (one paused before the open,
  // or paused again by an administrator during the hold, stays paused) and
  // no other running instance of the program holds it. True when every one
  // was released; a queue that could not be released stays on record and is
  // tried again at the next restore of the same port.
  bool RestoreWindowsDriverPort(const XStringA& portName);

  // Gives back the queues held by runs of the program that ended without
  // giving them back (their holder process no longer runs): each is resumed
  // when it still shows that hold's message and nobody else holds it, and
  // its record goes. Called at start and before every hold. Talks to the
  // print server only when such a record exists; false when a queue could
  // not be resumed (its record stays for the next try).
  bool ReleaseStaleHolds();

  // Appends the COMn names of Bluetooth serial ports (administrators only;
  // otherwise the list is left as it is).
  void ListBluetoothPorts(XStringAList& ports);

  // 0 ("other") for the Bluetooth stack of this system, found or not; -99
  // when the program does not run as an administrator.
  int GetBluetoothStackKind(const XStringA& portName);

  // 1 when the port's device is present and usable (a Bluetooth serial
  // device bound to its remote device and not in a transition), 0 when it is
  // present but not usable, -1 when the name resolves to no device.
  int GetDeviceState(const XStringA& portName);

  // Number of queues currently held.
  int MovedQueueCount() const { return static_cast<int>(movedQueues_.size()); }

  // Device path of a COMn or LPTn name; "" when it resolves to none.
  static std::string DevicePathOf(const XStringA& portName);

  // The state message a held queue shows while the program has its port.
  static XStringA HoldMessage(const XStringA& portName);

 private:
  struct MovedQueue {
    XStringA originalPort;    // the port the queue is held for, e.g. "COM3"
    XStringA deviceUri;       // the queue's device URI as the server stored it
    bool wasStopped = false;  // paused before the hold: left paused after it
  };
  platform::ProcessIdentity self_;              // this run, as hold records name it
  std::map<XStringA, MovedQueue> movedQueues_;  // queue name -> record
};

// Switches a Bluetooth serial device on or off. This system has no device
// manager switch for it: nothing is changed.
class CDevManHelper {
 public:
  // 0 when no device of that name exists; -1 ("device class unknown": the
  // device cannot be switched here) otherwise. Never blocks.
  static int SetUsage(const XStringA& portName, bool enable);
};
