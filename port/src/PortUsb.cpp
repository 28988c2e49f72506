#include "port/PortUsb.h"

#include <algorithm>

#include "catalogue/TRVDeviceList.h"
#include "discovery/RegistUsb.h"
#include "discovery/UsbIdentity.h"
#include "discovery/UsbObserver.h"
#include "foundation/BoundedLock.h"
#include "foundation/TraceLog.h"
#include "platform/Deadline.h"
#include "platform/UsbDevice.h"
#include "platform/UsbPrinters.h"

namespace {

constexpr int kLockMs = BoundedLock::kDefaultTimeoutMs;

// The 1-based list position in "usbNN[:...]"; 1 when no number follows.
int UsbIndexOf(const XStringA& lowerName) {
  int index = 0;
  bool digits = false;
  for (int i = 3; i < lowerName.GetLength() && lowerName[i] >= '0' && lowerName[i] <= '9'; ++i) {
    digits = true;
    index = std::min(index * 10 + (lowerName[i] - '0'), 100000);
  }
  return digits && index > 0 ? index : 1;
}

bool IsProductIdText(const XStringA& text) {
  if (text.GetLength() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

CPortUsb::CPortUsb() : device_(std::make_unique<platform::UsbDevice>()), observer_(std::make_unique<CUsbObserver>()) {
  readInterval = 100;
  // ReadPort waits on the device itself (at most kReadWaitMs), so bytes are
  // taken the moment they arrive.
  readWaitsInDevice = true;
}

CPortUsb::~CPortUsb() {
  // The observer's callback uses the device: it goes first. Then the read
  // thread, before the device it reads. A port removed while open gives its
  // device back here.
  observer_.reset();
  Quit();
  device_->Cancel();
  Join();
  device_->Close();
}

XStringA CPortUsb::ResolvePortName(const XStringA& portName, int traceChannel) {
  // A device node (a path the main window stored before device interface
  // paths were used): the interface behind it, so the observer can watch it.
  if (portName.StartsWith("/")) {
    const std::string path = platform::UsbInterfacePathOfNode(portName.Str());
    return path.empty() ? portName : XStringA(path);
  }
  XStringA name = portName;
  name.MakeLower();
  if (name.StartsWith("\\\\?\\")) return name;

  CRegistUsb usb;
  usb.SetUseFilter(true);
  usb.EnumerateAll();
  for (const XStringA& refused : usb.RefusedPaths()) {
    TRV_ERROR(traceChannel, "CPortUsb::CreateDeviceOption", "no permission to open %@", refused);
  }
  if (name.StartsWith("usb")) {
    const std::vector<XStringA> paths = usb.GetPaths();
    if (paths.empty()) return XStringA();
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(UsbIndexOf(name)), paths.size());
    return paths[index - 1];
  }
  if (name.StartsWith("pid_")) {
    const XStringA id = name.Mid(4);
    return IsProductIdText(id) ? usb.FindByProductId(id) : XStringA();
  }
  if (IsProductIdText(name)) return usb.FindByProductId(name);
  // A model name: its product id from the catalogue, else a serial part.
  const XStringA productId = CTRVDeviceList::GetInstance()->GetProductIdByName(name);
  return productId.IsEmpty() ? usb.FindBySerial(name) : usb.FindByProductId(productId);
}

bool CPortUsb::CreateDeviceOption(int, const XStringA& name) {
  if (name.IsEmpty()) {
    TRV_ERROR(portId, "CPortUsb::CreateDeviceOption", "-fail to invalid parameters");
    return false;
  }
  m_physicalPortName = ResolvePortName(name, portId);
  TRV_VERBOSE(portId, "CPortUsb::CreateDeviceOption", "m_physicalPortName:%@", m_physicalPortName);
  return true;
}

int CPortUsb::ObservedPaths() {
  return observer_->WatchCount();
}

bool CPortUsb::OpenPortUSB() {
  if (device_->IsOpen()) {
    TRV_INFO(portId, "CPortUsb::OpenPortUSB", "port handle is not NULL. close and reopen.");
    device_->Close();
    devicePresent_.store(false);
  }
  // Several devices joined by "|" name no single printer.
  const bool single = !m_physicalPortName.IsEmpty() && m_physicalPortName.Find('|') < 0;
  // The node of this port's printer: the interface of that path at the
  // first open, afterwards only the one at the same place on the bus (the
  // observer alone follows a printer to another place: it knows whether a
  // printer with the same serial number was seen). A device node without an
  // interface behind it opens as it stands.
  std::string node;
  if (single && m_physicalPortName.StartsWith("/")) {
    node = m_physicalPortName.Str();
  } else if (single) {
    std::vector<platform::UsbInterface> present = platform::EnumerateUsbInterfaces(platform::UsbInterfaceClass::Hid);
    for (platform::UsbInterface& i : platform::EnumerateUsbInterfaces(platform::UsbInterfaceClass::Printer)) {
      present.push_back(std::move(i));
    }
    const CUsbIdentity identity(m_physicalPortName, place_);
    if (const platform::UsbInterface* found = identity.FindInPlace(present)) {
      node = found->node;
      place_ = found->place;
    }
  }
  // No node (the printer is not in its place) opens as no such device.
  const platform::IoStatus opened = device_->Open(node);
  if (!opened) {
    TRV_ERROR(portId, "CPortUsb::OpenPortUSB", "-port is INVALID_HANDLE_VALUE, GetLastError(%d)", opened.systemError);
    return false;
  }
  TRV_INFO(portId, "CPortUsb::OpenPortUSB", "-success");
  return true;
}

bool CPortUsb::ReopenLocked(const char* op, int systemError) {
  TRV_ERROR(portId, op, "Failed GetLastError %d trying close/open", systemError);
  device_->Close();
  devicePresent_.store(false);
  if (!OpenPortUSB()) return false;
  devicePresent_.store(true);
  return true;
}

bool CPortUsb::OpenPort() {
  CPortInterface::OpenPort();
  // A port opened again after ClosePort reads again, with or without its
  // read thread (which is not running now).
  m_bTerminateThread.store(false);
  std::string place;
  {
    BoundedLock hold(deviceLock_, kLockMs, "CPortUsb::OpenPort");
    place_.clear();  // a new open finds its printer by its path
    if (!OpenPortUSB()) return false;
    devicePresent_.store(true);
    place = place_;
  }
  // On-line, and registered as present where it was opened, filtered or
  // not: the observer reports only what changes after this open, including
  // a printer unplugged before its first pass.
  m_bOpen.store(true);
  connectStatus.store(ConnectStatusOnline);
  observer_->Register(
      m_physicalPortName,
      [this](bool connected, const platform::UsbInterface& where) { ChangeConnectState(connected, where); }, true,
      place);
  StartReadThread();
  CheckConnectionMode();
  TRV_INFO(portId, "CPortUsb::OpenPort", "-Success");
  return true;
}

void CPortUsb::ClosePort() {
  m_bOpen.store(false);
  // Unregistered first: a running callback ends before the device goes.
  observer_->Unregister(m_physicalPortName);
  Quit();
  device_->Cancel();
  {
    BoundedLock hold(deviceLock_, kLockMs, "CPortUsb::ClosePort");
    if (device_->IsOpen()) {
      TRV_INFO(portId, "CPortUsb::ClosePort", "CancelIo");
      device_->Close();
    }
    devicePresent_.store(false);
  }
  TRV_INFO(portId, "CPortUsb::ClosePort", "-Success");
  CPortInterface::ClosePort();
  Join();  // also when useReadThread was switched off while the thread ran
}

int CPortUsb::ReadPort(std::uint8_t* buffer, int length) {
  if (buffer == nullptr || length <= 0) return 0;
  // Off-line, closing, or no descriptor (a stale one could not be reopened):
  // nothing to read; pause so the read thread does not spin.
  if (!m_bOpen.load() || connectStatus.load() != ConnectStatusOnline || IsTerminating() || !device_->IsOpen()) {
    SleepUnlessClosing(readInterval);
    return 0;
  }
  const char* op = useOverlappedIO ? "CPortUsb::ReadPortOverlapped" : "CPortUsb::ReadPortNonOverlapped";
  TRV_VERBOSE(portId, op, useOverlappedIO ? "****************ReadFile************************" : "********** start");
  const int n = device_->Read(buffer, std::min(length, kReadBlockSize), platform::Deadline::After(kReadWaitMs));
  if (n > 0) {
    TRV_VERBOSE(portId, "CPortUsb::ReadPort", "********** read bytes :%d", n);
    return n;
  }
  if (n < 0 && !IsTerminating()) {
    const platform::IoStatus readEnded = device_->LastReadStatus();
    if (readEnded.result == platform::IoResult::Gone) {
      // Unplugged or hung up: replace the descriptor once. The observer
      // reports the printer gone; this only keeps the thread off a dead one.
      BoundedLock hold(deviceLock_, kLockMs, "CPortUsb::ReadPort");
      if (m_bOpen.load() && !IsTerminating()) ReopenLocked("CPortUsb::ReadPort", readEnded.systemError);
    }
    // A device that keeps failing is not read again at once.
    SleepUnlessClosing(readInterval);
  } else if (n == 0 && IsTerminating()) {
    TRV_VERBOSE(portId, op, "wait cancelled, but m_bTerminateThread is true");
  }
  TRV_VERBOSE(portId, "CPortUsb::ReadPort", "********** read bytes :0");
  return 0;
}

int CPortUsb::WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) {
  static const char* kOp = "CPortUsb::WritePort";
  if (!m_bOpen.load() || bytes == nullptr || length <= 0) {
    TRV_ERROR(portId, kOp, "-fail to invalid parameters");
    return -1;
  }
  TRV_VERBOSE(portId, kOp, "call WriteFile");
  // Never past the time limit of the running Write (an exchange's time-out).
  const int limitMs = WriteTimeLeft((length + kWriteAllowance) * kWriteUnitMs);
  const int written = device_->Write(bytes, length, platform::Deadline::After(limitMs));
  const platform::IoStatus ended = device_->LastStatus();
  const platform::IoResult status = ended.result;
  TRV_VERBOSE(portId, kOp, "GetLastError() : %d", written == length ? 0 : ended.systemError);

  int result = written;
  bool timedOut = false;
  const bool closing = !m_bOpen.load() || IsTerminating();
  if (status == platform::IoResult::TimedOut) {
    TRV_ERROR(portId, kOp, "timeout error");
    timedOut = true;
  } else if (written <= 0 && closing) {
    result = -1;
  } else if (written <= 0 && (status == platform::IoResult::Gone || status == platform::IoResult::Cancelled)) {
    // A stale descriptor (unplugged, hung up, or closed by the observer):
    // close and open once; the write itself counts as failed.
    result = -1;
    if (useOverlappedIO) {
      int changedTo = 0;
      {
        BoundedLock hold(deviceLock_, kLockMs, kOp);
        const int before = connectStatus.load();
        if (ReopenLocked(kOp, ended.systemError)) {
          connectStatus.store(ConnectStatusOnline);
        } else {
          connectStatus.store(ConnectStatusOffline);
          TRV_ERROR(portId, kOp, "disconnect in write");
        }
        if (connectStatus.load() != before) changedTo = connectStatus.load();
      }
      if (changedTo != 0) FirePowerStatus(changedTo == ConnectStatusOnline);
    } else {
      TRV_ERROR(portId, kOp, "GetLastError() : %d", ended.systemError);
    }
  } else if (written < 0) {
    TRV_ERROR(portId, kOp, "GetLastError() : %d", ended.systemError);
    result = -1;
  }

  if (written > 0) DumpWritten(bytes, written);
  TRV_VERBOSE(portId, kOp, "-USB Write(dwWrittenResult : %d)", written);
  if (result > 0 && !timedOut) {
    if (afterSleepMs > 0) {
      SleepUnlessClosing(afterSleepMs);
    } else if (afterSleepMs == 0 && afterWriteSleep > 0) {
      SleepUnlessClosing(afterWriteSleep);
    }
  }
  return timedOut ? -1 : result;
}

void CPortUsb::ChangeConnectState(bool connected) {
  ChangeConnectState(connected, platform::UsbInterface());
}

void CPortUsb::ChangeConnectState(bool connected, const platform::UsbInterface& where) {
  static const char* kOp = "CPortUsb::ChangeConnectState";
  const int status = connected ? ConnectStatusOnline : ConnectStatusOffline;
  {
    BoundedLock hold(deviceLock_, kLockMs, kOp);
    if (status == connectStatus.load()) return;
    // The observer follows the printer to a new place; the reopen goes there.
    if (connected && !where.place.empty()) place_ = where.place;
    if (!connected) {
      TRV_INFO(portId, kOp, "********************************** usb disconnect");
      if (m_bOpen.load()) {
        devicePresent_.store(false);
        if (device_->IsOpen()) {
          TRV_INFO(portId, kOp, "CancelIo");
          device_->Close();
        }
      }
    } else {
      TRV_INFO(portId, kOp, "**********************************  usb connect");
      if (m_bOpen.load()) {
        // A printer that is back but cannot be opened stays off-line.
        if (!OpenPortUSB()) return;
        devicePresent_.store(true);
      }
    }
    connectStatus.store(status);
  }
  FirePowerStatus(connected);
}
