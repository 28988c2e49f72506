/*
 * Keeps the list of open-able ports, keyed by portId. Create reuses a port that has the same name,
 * adding a reference, or else builds one of the class its type selects, with a new id and trace
 * channel. OpenPort and ClosePort count users per port: only the first open really opens the
 * device, and only the last close closes it. Around those, printer queues of COM or LPT ports are
 * moved away and restored. Remove drops a reference and deletes the port at zero. The other calls
 * find the port through SetObject, forward to CPortInterface and answer 0, false or -1 for an
 * unknown id.
 */
#include "port/PortListMng.h"

#include <algorithm>

#include "discovery/DriverHelper.h"
#include "foundation/TraceLog.h"
#include "foundation/WinHelper.h"
#include "platform/Clock.h"
#include "port/PortCom.h"
#include "port/PortLpt.h"
#include "port/PortNet.h"
#include "port/PortUsb.h"

namespace {
// Upper bound for the trace level raised by TraceLevelWithMarker.
constexpr int kMaxTraceLevel = 2;
}  // namespace

// Device indices are enabled in the printer parser (connect modes 0 and 2,
// the latter when detection found a plain printer); the gateway parser
// sorts its bytes by the packets' own device ids.
CPortListMng::CPortListMng() = default;

CPortListMng::~CPortListMng() {
  // Ports still in the list belong to whoever forgot to remove them; the
  // manager does not destroy them. The printer-queue helper goes with it.
  CDriverHelper::DestroyInstance();
}

// Channel name for the binary dump that OpenPort registers when traceBinary is set; unknown types
// get "PRN".
const char* CPortListMng::TraceNameOf(int portType) {
  switch (portType) {
    case PortTypeWifi:
      return "WiPRN";
    case PortTypeEthernet:
      return "NetPRN";
    case PortTypeBluetooth:
      return "BtPRN";
    case PortTypeBle:
      return "BlePRN";
    case PortTypeUsb:
      return "UsbPRN";
    case PortTypeSerial:
      return "ComPRN";
    case PortTypeParallel:
      return "LptPRN";
    default:
      return "PRN";
  }
}

// Port family used in the trace channel name. An empty result marks a type that Create rejects;
// Bluetooth shares "Com" with serial.
const char* CPortListMng::KindOf(int portType) {
  switch (portType) {
    case PortTypeWifi:
    case PortTypeEthernet:
      return "Net";
    case PortTypeBluetooth:
    case PortTypeSerial:
      return "Com";
    case PortTypeUsb:
      return "Usb";
    case PortTypeParallel:
      return "Lpt";
    default:
      return "";
  }
}

// A trace.txt file raises the level by one, capped at kMaxTraceLevel: 0 gives 1, 1 gives 2 and 2
// stays 2.
int CPortListMng::TraceLevelWithMarker(int base) {
  if (CWinHelper::FileExists("trace.txt", true)) return std::min(base + 1, kMaxTraceLevel);
  return base;
}

// Only names starting with COM or LPT get their printer queues moved and restored.
bool CPortListMng::UsesDriverPort(const XStringA& portName) {
  return portName.StartsWith("COM") || portName.StartsWith("LPT");
}

CPortInterface* CPortListMng::NewPort(int portType, const XStringA& portName) {
  (void)portName;
  switch (portType) {
    case PortTypeWifi:
    case PortTypeEthernet:
      return new CPortNet();
    case PortTypeBluetooth:
    case PortTypeSerial:
      return new CPortCom();
    case PortTypeParallel:
      return new CPortLpt();
    case PortTypeUsb:
      return new CPortUsb();
    default:
      // Every type Create accepts has a class; should one lack it, Create
      // reports "pPortInterface is NULL" and returns 0.
      return nullptr;
  }
}

// Linear search for the first port with this id. An empty caller suppresses the error trace for a
// missing port.
CPortInterface* CPortListMng::SetObject(const XStringA& caller, int portId) {
  for (CPortInterface* p : ports_) {
    if (p->portId == portId) return p;
  }
  if (!caller.IsEmpty()) TRV_ERROR(portId, "CPortListMng::SetObject", "%@ : pPortInterface is NULL", caller);
  return nullptr;
}

// Returns the port's id, or 0 for an empty name, a rejected type or name, or a class that could
// not be made.
int CPortListMng::Create(int portType, const XStringA& portName, int deviceType) {
  static const char* kOp = "CPortListMng::Create";
  if (portName.IsEmpty()) return 0;
  // Once trace.bin is seen, binary dumps stay on for every later open; nothing here turns them
  // off.
  if (CWinHelper::FileExists("trace.bin", true)) traceBinary = true;

  for (CPortInterface* p : ports_) {
    // A match on name alone is reused, whatever portType this call passes.
    if (p->portName != portName) continue;
    ++p->refCount;
    if (p->m_physicalPortName.IsEmpty()) p->CreateDeviceOption(portType, portName);
    TRV_INFO(p->portId, kOp, "+<portType : %d, portName : %@, deviceType : %d>", portType, portName, deviceType);
    TRV_INFO(p->portId, kOp, "-existing id used <%d>", p->portId);
    return p->portId;
  }

  const XStringA kind = KindOf(portType);
  // The type must have a kind. A serial or Bluetooth name must contain COM, and a parallel name
  // must contain LPT. So serial "COM3" passes and serial "ttyS0" fails.
  const bool accepted = !kind.IsEmpty() &&
                        ((portType != PortTypeSerial && portType != PortTypeBluetooth) || portName.Find("COM") >= 0) &&
                        (portType != PortTypeParallel || portName.Find("LPT") >= 0);
  if (!accepted) {
    // The rejection is traced on a channel that is registered only for this one message.
    CTraceLog::Register(kTraceInvalidPortName, TraceLevelWithMarker(1), "Port");
    TRV_ERROR(kTraceInvalidPortName, kOp, "strPort is empty or invalid string.");
    CTraceLog::Unregister(kTraceInvalidPortName);
    return 0;
  }

  // nextPortId advances only once a port is made, so a failed Create uses up no id.
  const int id = nextPortId;
  const int level = TraceLevelWithMarker(traceLevel);
  // At level 0 no trace channel is registered for the id.
  if (level > 0) CTraceLog::Register(id, level, XStringA("Port") + kind);
  TRV_INFO(id, kOp, "+<portType : %d, portName : %@, deviceType : %d>", portType, portName, deviceType);

  CPortInterface* port = NewPort(portType, portName);
  if (port == nullptr) {
    TRV_ERROR(id, kOp, "pPortInterface is NULL");
    CTraceLog::Unregister(id);
    return 0;
  }
  port->refCount = 1;
  port->portName = portName;
  port->portId = id;
  ++nextPortId;
  port->portType = portType;
  // A name that does not parse still makes a port; it fails at OpenPort.
  port->CreateDeviceOption(portType, portName);
  port->openCount = 0;
  ports_.push_front(port);
  TRV_INFO(id, kOp, "- new created id : %d", id);
  return id;
}

// Returns the references left, or 0 when the port was deleted or the id is unknown.
int CPortListMng::Remove(int portId, int deviceId) {
  static const char* kOp = "CPortListMng::Remove";
  TRV_INFO(portId, kOp, "+<portId : %d,  deviceId : %d>", portId, deviceId);
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return 0;
  if (--p->refCount <= 0) {
    TRV_INFO(portId, kOp, "All Remove. delete port.");
    ports_.remove(p);
    delete p;
    CTraceLog::Unregister(portId);
    return 0;
  }
  TRV_INFO(portId, kOp, "-<deviceId=%d> : partial remove. remain port count:%d", deviceId, p->refCount);
  return p->refCount;
}

void CPortListMng::SetConnectMode(int portId, int mode) {
  static const char* kOp = "CPortListMng::SetConnectMode";
  if (CPortInterface* p = SetObject(kOp, portId)) {
    // Read at the next real open, when OpenPort creates the parser.
    p->connectMode = mode;
    TRV_INFO(portId, kOp, "-<portId : %d, connectMode : %d>", portId, mode);
  }
}

void CPortListMng::SetUseReadThread(int portId, bool use) {
  static const char* kOp = "CPortListMng::SetUseReadThread";
  if (CPortInterface* p = SetObject(kOp, portId)) {
    // Decides whether Read and ReadAvailable use the queue filled by a read thread or read the
    // device directly.
    p->useReadThread = use;
    TRV_INFO(portId, kOp, "-<portId : %d, useThread : %d>", portId, use ? 1 : 0);
  }
}

bool CPortListMng::GetUseReadThread(int portId) {
  CPortInterface* p = SetObject("CPortListMng::GetUseReadThread", portId);
  return p != nullptr && p->useReadThread;
}

void CPortListMng::SetUseOverlappedIO(int portId, bool use) {
  static const char* kOp = "CPortListMng::SetUseOverlappedIO";
  if (CPortInterface* p = SetObject(kOp, portId)) {
    p->useOverlappedIO = use;
    TRV_INFO(portId, kOp, "-<portId : %d, useOverlapped : %d>", portId, use ? 1 : 0);
  }
}

void CPortListMng::SetUseWriteNullByte(int portId, bool use) {
  static const char* kOp = "CPortListMng::SetUseWriteNullByte";
  if (CPortInterface* p = SetObject(kOp, portId)) {
    p->useWriteNullByte = use;
    TRV_INFO(portId, kOp, "-<portId : %d, useWriteNullByte : %d>", portId, use ? 1 : 0);
  }
}

// A re-open only adds a user and enables its device, unless the port is in gateway mode, and
// returns the new openCount. A first open returns 1 on success and 0 on failure: opens one, two
// and three return 1, 2 and 3.
int CPortListMng::OpenPort(int portId, int deviceId) {
  static const char* kOp = "CPortListMng::OpenPort";
  TRV_INFO(portId, kOp, "+(portId : %d, deviceId : %d)", portId, deviceId);
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return 0;

  if (p->openCount > 0) {
    ++p->openCount;
    if (p->connectMode != ConnectModeHubio) p->SetUseDevice(deviceId, true);
    TRV_INFO(portId, kOp, "- already opend port : %d", p->openCount);
    return p->openCount;
  }

  if (p->moveDriverPort && UsesDriverPort(p->portName)) {
    // The open goes on whatever became of the queues; what failed is traced.
    XStringA errorText;
    if (!CDriverHelper::GetInstance()->MoveWindowsDriverPort(p->m_physicalPortName, errorText)) {
      TRV_INFO(portId, kOp, "warning : printer queues of %@ not held : %@", p->m_physicalPortName, errorText);
    }
  }
  // A port that opens but does not report online counts as failed and is closed again.
  bool ok = p->OpenPort() && p->IsConnected();
  if (ok) {
    ++p->openCount;
    if (p->connectMode != ConnectModeHubio) p->SetUseDevice(deviceId, true);
    if (traceBinary) CTraceLog::Register(portId + kTraceDumpOffset, 1, TraceNameOf(p->portType));
  } else {
    p->ClosePort();
  }
  if (!ok) {
    TRV_ERROR(portId, kOp, "- fail portId : %d, deviceId : %d)", portId, deviceId);
    return 0;
  }
  TRV_INFO(portId, kOp, "-success portId : %d, deviceId : %d)", portId, deviceId);
  return 1;
}

// Returns -1 for an unknown id. With two or more users it returns the count left and keeps the
// port open. Otherwise it closes the port, restores any moved printer queues and returns 0. An
// openCount of 0 takes that full close path too.
int CPortListMng::ClosePort(int portId, int deviceId) {
  static const char* kOp = "CPortListMng::ClosePort";
  TRV_INFO(portId, kOp, "+<portId : %d, deviceId : %d>", portId, deviceId);
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return -1;
  // Every user of a port reads device 0: the device is switched off only
  // with the last user, so closing one connection does not starve another.
  if (p->openCount <= 1 && p->connectMode != ConnectModeHubio) p->SetUseDevice(deviceId, false);
  if (p->openCount >= 2) {
    --p->openCount;
    TRV_INFO(portId, kOp, "-success, but use port another device : %d", p->openCount);
    return p->openCount;
  }
  p->ClosePort();
  p->openCount = 0;
  if (p->moveDriverPort && UsesDriverPort(p->portName)) {
    CDriverHelper::GetInstance()->RestoreWindowsDriverPort(p->m_physicalPortName);
  }
  TRV_INFO(portId, kOp, "- success <portId : %d, deviceId : %d>", portId, deviceId);
  CTraceLog::Unregister(portId + kTraceDumpOffset);
  return 0;
}

int CPortListMng::Read(int portId, CTRVQueue& queue, int length, int timeoutMs, int deviceId) {
  static const char* kOp = "CPortListMng::Read";
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return 0;
  const int ret = p->Read(queue, length, timeoutMs, deviceId);
  TRV_INFO(portId, kOp, "-<portId : %d, deviceId : %d, request : %d, ret : %d>", portId, deviceId, length, ret);
  return ret;
}

// With a read thread this is the device's queue length; without one it is whatever
// ReadPortAvailable reports.
int CPortListMng::ReadAvailable(int portId, int deviceId) {
  static const char* kOp = "CPortListMng::ReadAvailable";
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return 0;
  const int n = p->useReadThread ? p->QueueLength(deviceId) : p->ReadPortAvailable();
  TRV_VERBOSE(portId, kOp, "-<portId : %d, Available : %d>", portId, n);
  return n;
}

int CPortListMng::WaitAvailable(int portId, int deviceId, int timeoutMs) {
  CPortInterface* p = SetObject("CPortListMng::WaitAvailable", portId);
  if (p == nullptr) return 0;
  // Without a read thread there is no arrival signal, so the whole timeout is slept before the
  // device is asked.
  if (!p->useReadThread) {
    platform::SleepMs(timeoutMs);
    return p->ReadPortAvailable();
  }
  return p->WaitForData(deviceId, timeoutMs);
}

int CPortListMng::Write(int portId, const std::uint8_t* bytes, int length) {
  static const char* kOp = "CPortListMng::Write";
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return 0;
  // Forwards with an after-write sleep of 0 and the defaults of the remaining Write parameters.
  const int n = p->Write(bytes, length, 0);
  if (n < length) TRV_ERROR(portId, kOp, "-<portId : %d, (%d/%d)>", portId, n, length);
  return n;
}

int CPortListMng::Write(int portId, const std::uint8_t* bytes, int length, int afterSleepMs, SecretRange secret) {
  static const char* kOp = "CPortListMng::Write";
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return 0;
  // A time limit of -1 leaves both the wait for the turn and the retries bounded only by
  // writeStallLimitMs.
  const int n = p->Write(bytes, length, afterSleepMs, -1, secret);
  if (n < length) TRV_ERROR(portId, kOp, "-<portId : %d, afterSleep : %d, (%d/%d)>", portId, afterSleepMs, n, length);
  return n;
}

int CPortListMng::WriteWithin(int portId, const std::uint8_t* bytes, int length, int timeoutMs, SecretRange secret) {
  static const char* kOp = "CPortListMng::Write";
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return 0;
  // timeoutMs bounds the wait for the turn and the whole Write together, since the deadline counts
  // from the call.
  const int n = p->Write(bytes, length, 0, timeoutMs, secret);
  if (n < length) TRV_ERROR(portId, kOp, "-<portId : %d, (%d/%d)>", portId, n, length);
  return n;
}

void CPortListMng::Clear(int portId, int deviceId) {
  static const char* kOp = "CPortListMng::Clear";
  if (CPortInterface* p = SetObject(kOp, portId)) {
    p->ClearQueue(deviceId);
    TRV_VERBOSE(portId, kOp, "-<portId : %d, deviceId : %d>", portId, deviceId);
  }
}

bool CPortListMng::IsConnected(int portId) {
  static const char* kOp = "CPortListMng::IsConnected";
  CPortInterface* p = SetObject(kOp, portId);
  if (p == nullptr) return false;
  const bool connected = p->IsConnected();
  TRV_VERBOSE(portId, kOp, "-<portId : %d, isConnected : %d>", portId, connected ? 1 : 0);
  return connected;
}
