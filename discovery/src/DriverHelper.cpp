#include "discovery/DriverHelper.h"

#include <algorithm>
#include <vector>

#include "discovery/QueueHoldRecord.h"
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

namespace {

bool SameQueue(const std::string& a, const std::string& b) {
  return XStringA(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

bool SameProcess(const platform::ProcessIdentity& a, const platform::ProcessIdentity& b) {
  return a.pid == b.pid && a.startTime == b.startTime;
}

const platform::PrintQueue* FindQueue(const std::vector<platform::PrintQueue>& queues, const std::string& name) {
  for (const platform::PrintQueue& q : queues) {
    if (SameQueue(q.name, name)) return &q;
  }
  return nullptr;
}

// The queue shows the message one of its holds set: the pause is ours. The
// server clears the message when it stops a job that our pause interrupted;
// an administrator's pause always leaves a text ("Paused" when none is
// given). Any other message is an administrator's and is never undone.
bool PausedByUs(const platform::PrintQueue& q, const std::vector<QueueHold>& holds) {
  if (!q.stopped) return false;
  if (q.stateMessage.empty()) return true;
  for (const QueueHold& h : holds) {
    if (SameQueue(h.queue, q.name) && !h.message.empty() && h.message == q.stateMessage) return true;
  }
  return false;
}

// A run other than this one that still runs holds the queue.
bool HeldByAnotherRun(const std::vector<QueueHold>& holds, const std::string& queue,
                      const platform::ProcessIdentity& self) {
  for (const QueueHold& h : holds) {
    if (SameQueue(h.queue, queue) && !SameProcess(h.holder, self) && platform::IsProcessRunning(h.holder)) return true;
  }
  return false;
}

}  // namespace

CDriverHelper::CDriverHelper() : self_(platform::CurrentProcess()) {}

bool CDriverHelper::ReleaseStaleHolds() {
  const std::vector<QueueHold> holds = CQueueHoldRecord::ReadAll();
  std::vector<QueueHold> stale;
  for (const QueueHold& h : holds) {
    if (!SameProcess(h.holder, self_) && !platform::IsProcessRunning(h.holder)) stale.push_back(h);
  }
  if (stale.empty()) return true;

  platform::Spooler spooler;
  std::vector<platform::PrintQueue> queues;
  if (spooler.ListQueues(queues) != platform::SpoolerResult::Done) {
    TRV_ERROR(kTraceGeneral, "CDriverHelper::ReleaseStaleHolds", "failed to list the printer queues (%s)",
              spooler.ErrorText());
    return false;
  }
  bool released = true;
  std::vector<std::string> resumed;
  for (const QueueHold& h : stale) {
    const platform::PrintQueue* q = FindQueue(queues, h.queue);
    const bool alreadyResumed =
        std::any_of(resumed.begin(), resumed.end(), [&](const std::string& r) { return SameQueue(r, h.queue); });
    // Resumed only when nobody holds it any more and it still shows our
    // message; a live holder resumes it when it is done.
    if (q != nullptr && !alreadyResumed && PausedByUs(*q, holds) && !HeldByAnotherRun(holds, h.queue, self_)) {
      const platform::SpoolerResult r = spooler.ResumeQueue(q->name);
      if (r != platform::SpoolerResult::Done && r != platform::SpoolerResult::NotFound) {
        TRV_ERROR(kTraceGeneral, "CDriverHelper::ReleaseStaleHolds", "failed to resume %s (%s)", h.queue.c_str(),
                  spooler.ErrorText());
        released = false;
        continue;  // kept on record, tried again at the next start or hold
      }
      resumed.push_back(h.queue);
      TRV_INFO(kTraceGeneral, "CDriverHelper::ReleaseStaleHolds", "resumed %s, held for %s by process %d",
               h.queue.c_str(), h.port.c_str(), static_cast<int>(h.holder.pid));
    }
    CQueueHoldRecord::Remove(h.queue, h.holder);
  }
  return released;
}

bool CDriverHelper::MoveWindowsDriverPort(const XStringA& portName, XStringA& errorText) {
  // A name that leads to no device has no queue on it.
  const std::string device = DevicePathOf(portName);
  if (device.empty()) return true;

  // Holds left by runs that ended are given back first, so that their pause
  // is not taken for an administrator's.
  ReleaseStaleHolds();

  platform::Spooler spooler;
  std::vector<platform::PrintQueue> queues;
  const platform::SpoolerResult listed = spooler.ListQueues(queues);
  if (listed == platform::SpoolerResult::NoClientLibrary) {
    // Without the client library no queue can be asked for: the port opens
    // as on a system without queues, and its trace tells why.
    errorText.AppendFormat("moveDriverPort : %s; taken as no printer queues ", spooler.ErrorText());
    return false;
  }
  if (listed != platform::SpoolerResult::Done) {
    errorText.AppendFormat("moveDriverPort : failed to list the printer queues (%s) ", spooler.ErrorText());
    return false;
  }

  bool moved = true;
  const std::vector<QueueHold> holds = CQueueHoldRecord::ReadAll();
  for (const platform::PrintQueue& q : queues) {
    if (!platform::DeviceUriNamesDevice(q.deviceUri, device)) continue;
    const XStringA name = q.name.c_str();
    // Held already by an earlier open that was not closed: the first record
    // knows the state to go back to.
    if (movedQueues_.count(name) != 0) continue;
    MovedQueue record;
    record.originalPort = portName;
    record.deviceUri = q.deviceUri.c_str();
    record.wasStopped = q.stopped && !(PausedByUs(q, holds) && HeldByAnotherRun(holds, q.name, self_));
    if (record.wasStopped) {
      movedQueues_[name] = record;
      continue;
    }
    // Recorded before the pause: a run that dies after pausing always
    // leaves a record for the next one. A queue another run holds keeps its
    // message and gets this run as a second holder.
    QueueHold hold;
    hold.queue = q.name;
    hold.port = portName.Str();
    hold.device = device;
    hold.message = q.stopped ? q.stateMessage : HoldMessage(portName).Str();
    hold.holder = self_;
    if (!CQueueHoldRecord::Add(hold)) {
      errorText.AppendFormat("moveDriverPort : the hold of %@ is not recorded in the settings store ", name);
    }
    if (!q.stopped && spooler.PauseQueue(q.name, hold.message) != platform::SpoolerResult::Done) {
      errorText.AppendFormat("moveDriverPort : failed to pause %@ (%s) ", name, spooler.ErrorText());
      CQueueHoldRecord::Remove(hold.queue, self_);
      moved = false;
      continue;
    }
    movedQueues_[name] = record;
  }
  return moved;
}

bool CDriverHelper::RestoreWindowsDriverPort(const XStringA& portName) {
  platform::Spooler spooler;
  std::vector<platform::PrintQueue> queues;
  bool listed = false;
  bool restored = true;
  for (auto it = movedQueues_.begin(); it != movedQueues_.end();) {
    const MovedQueue& record = it->second;
    if (record.originalPort != portName) {
      ++it;
      continue;
    }
    const std::string name = it->first.Str();
    if (record.wasStopped) {
      it = movedQueues_.erase(it);
      continue;
    }
    if (!listed && spooler.ListQueues(queues) != platform::SpoolerResult::Done) {
      TRV_ERROR(kTraceGeneral, "CDriverHelper::RestoreWindowsDriverPort", "failed to list the printer queues (%s)",
                spooler.ErrorText());
      restored = false;
      ++it;
      continue;
    }
    listed = true;
    const std::vector<QueueHold> holds = CQueueHoldRecord::ReadAll();
    const platform::PrintQueue* q = FindQueue(queues, name);
    // Resumed only while it still shows our message (an administrator who
    // paused it meanwhile keeps the pause) and no other run holds it (that
    // run resumes it when it is done). A queue deleted meanwhile has nothing
    // left to release.
    const bool ours =
        q != nullptr && (PausedByUs(*q, holds) || (q->stopped && q->stateMessage == HoldMessage(portName).Str()));
    if (ours && !HeldByAnotherRun(holds, name, self_)) {
      const platform::SpoolerResult r = spooler.ResumeQueue(name);
      if (r != platform::SpoolerResult::Done && r != platform::SpoolerResult::NotFound) {
        TRV_ERROR(kTraceGeneral, "CDriverHelper::RestoreWindowsDriverPort", "failed to resume %@ (%s)", it->first,
                  spooler.ErrorText());
        restored = false;
        ++it;
        continue;
      }
    }
    CQueueHoldRecord::Remove(name, self_);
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
