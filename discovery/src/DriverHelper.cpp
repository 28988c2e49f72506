#include "discovery/DriverHelper.h"

#include <vector>

#include "foundation/TraceLog.h"
#include "platform/BluetoothSerial.h"
#include "platform/ParallelNames.h"
#include "platform/SerialNames.h"
#include "platform/Spooler.h"
#include "platform/Users.h"

CDriverHelper::~CDriverHelper() = default;

std::string CDriverHelper::DevicePathOf(const XStringA& portName) {
  XStringA name = portName;
  name.MakeUpper();
  if (name.StartsWith("COM")) return platform::ResolveComPort(name.Str());
  if (name.StartsWith("LPT")) return platform::ResolveLptPort(name.Str());
  return std::string();
}

XStringA CDriverHelper::HoldMessage(const XStringA& portName) {
  XStringA text;
  text.Format("Paused by Velmara while it uses %@", portName);
  return text;
}

bool CDriverHelper::MoveWindowsDriverPort(const XStringA& portName, XStringA& errorText) {
  // A name that leads to no device has no queue on it.
  const std::string device = DevicePathOf(portName);
  if (device.empty()) return true;

  platform::Spooler spooler;
  std::vector<platform::PrintQueue> queues;
  const platform::SpoolerResult listed = spooler.ListQueues(queues);
  if (listed != platform::SpoolerResult::Done) {
    errorText.AppendFormat("moveDriverPort : failed to list the printer queues (%s) ", spooler.ErrorText());
    return false;
  }

  bool moved = true;
  for (const platform::PrintQueue& q : queues) {
    if (!platform::DeviceUriNamesDevice(q.deviceUri, device)) continue;
    const XStringA name = q.name.c_str();
    // Held already by an earlier open that was not closed: the first record
    // knows the state to go back to.
    if (movedQueues_.count(name) != 0) continue;
    MovedQueue record;
    record.originalPort = portName;
    record.deviceUri = q.deviceUri.c_str();
    record.wasStopped = q.stopped;
    if (!q.stopped && spooler.PauseQueue(q.name, HoldMessage(portName).Str()) != platform::SpoolerResult::Done) {
      errorText.AppendFormat("moveDriverPort : failed to pause %@ (%s) ", name, spooler.ErrorText());
      moved = false;
      continue;
    }
    movedQueues_[name] = record;
  }
  return moved;
}

bool CDriverHelper::RestoreWindowsDriverPort(const XStringA& portName) {
  platform::Spooler spooler;
  bool restored = true;
  for (auto it = movedQueues_.begin(); it != movedQueues_.end();) {
    const MovedQueue& record = it->second;
    if (record.originalPort != portName) {
      ++it;
      continue;
    }
    if (!record.wasStopped) {
      const platform::SpoolerResult r = spooler.ResumeQueue(it->first.Str());
      // A queue deleted meanwhile has nothing left to release.
      if (r != platform::SpoolerResult::Done && r != platform::SpoolerResult::NotFound) {
        TRV_ERROR(kTraceGeneral, "CDriverHelper::RestoreWindowsDriverPort", "failed to resume %@ (%s)", it->first,
                  spooler.ErrorText());
        restored = false;
        ++it;
        continue;
      }
    }
    it = movedQueues_.erase(it);
  }
  return restored;
}

void CDriverHelper::ListBluetoothPorts(XStringAList& ports) {
  if (!platform::IsAdministrator()) return;
  for (const platform::ComPort& p : platform::EnumerateComPorts()) {
    if (!p.bluetooth) continue;
    XStringA name;
    name.Format("COM%d", p.number);
    ports.Add(name);
  }
}

int CDriverHelper::GetBluetoothStackKind(const XStringA& portName) {
  (void)portName;
  if (!platform::IsAdministrator()) return StackNotAdmin;
  // One Bluetooth stack serves every device here; it is none of the named ones.
  return StackOther;
}

int CDriverHelper::GetDeviceState(const XStringA& portName) {
  const std::string device = DevicePathOf(portName);
  if (device.empty()) return -1;
  // A device that is not a Bluetooth serial device is present and driven.
  if (!platform::IsBluetoothSerial(device)) return 1;
  switch (platform::QueryBluetoothSerial(device)) {
    case platform::BluetoothSerialState::Usable:
      return 1;
    case platform::BluetoothSerialState::NotUsable:
      return 0;
    case platform::BluetoothSerialState::NotFound:
    default:
      return -1;
  }
}

int CDevManHelper::SetUsage(const XStringA& portName, bool enable) {
  if (CDriverHelper::DevicePathOf(portName).empty()) return 0;
  // The kernel keeps a bound Bluetooth serial device as it is; there is no
  // switch to turn it off and on again, and nothing is changed.
  TRV_INFO(kTraceGeneral, "CDevManHelper::SetUsage", "%@ cannot be switched %s here", portName, enable ? "on" : "off");
  return -1;
}
