#include "port/PortLpt.h"

#include <algorithm>
#include <climits>

#include "foundation/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/ParallelDevice.h"
#include "platform/ParallelNames.h"

namespace {
constexpr std::uint8_t kNullByte = 0;
constexpr int kParallelReadInterval = 300;
}  // namespace

CPortLpt::CPortLpt() : device_(std::make_unique<platform::ParallelDevice>()) {
  readInterval = kParallelReadInterval;
  writeChunkSize = 4096;
}

CPortLpt::~CPortLpt() {
  TRV_INFO(portId, "CPortLpt::~CPortLpt", "");
  // The read thread uses the device: stop it before the members go.
  Quit();
  device_->Cancel();
  Join();
  device_->Close();
}

bool CPortLpt::ParsePortName(const XStringA& portName, XStringA& device) {
  XStringA text = portName;
  text.MakeUpper();
  if (!text.StartsWith("LPT")) return false;
  const int colon = text.Find(":");
  device = colon >= 0 ? text.Left(colon) : XStringA();
  return true;
}

bool CPortLpt::IsOnlineStatus(std::uint8_t status) {
  return (status & 0x80) == 0 || status != kStatusOffline;
}

bool CPortLpt::CreateDeviceOption(int, const XStringA& portName) {
  XStringA device;
  if (!ParsePortName(portName, device)) return false;
  // Without a ":" the device name stays empty and the port cannot open.
  m_physicalPortName = device;
  legacy_ = false;
  timeouts_ = Timeouts{1, 0, 0, 1, 3000};
  TRV_INFO(portId, "CPortLpt::CreateDeviceOption", "");
  writeChunkSize = 4096;
  return true;
}

std::string CPortLpt::DevicePath() const {
  return platform::ResolveLptPort(m_physicalPortName.Str());
}

bool CPortLpt::OpenPort() {
  CPortInterface::OpenPort();
  if (device_->IsOpen()) return m_bOpen.load();

  const std::string path = DevicePath();
  // A name that resolves to nothing opens as no such device.
  const platform::IoStatus opened = device_->Open(path);
  if (!opened) {
    TRV_ERROR(portId, "CPortLpt::OpenPort", "-port is INVALID_HANDLE_VALUE, GetLastError(%d)", opened.systemError);
    device_->Close();
    return false;
  }
  device_->Purge();
  if (!CheckDeviceIoControl()) {
    TRV_ERROR(portId, "CPortLpt::OpenPort", "CheckDeviceIoControl result OFFLINE");
    return false;
  }
  m_bOpen.store(true);
  connectStatus.store(ConnectStatusOnline);
  StartReadThread();
  CheckConnectionMode();
  TRV_INFO(portId, "CPortLpt::OpenPort", "-Success");
  return true;
}

bool CPortLpt::CheckDeviceIoControl() {
  TRV_VERBOSE(portId, "CPortLpt::CheckDeviceIoControl",
              useOverlappedIO ? "************ DeviceIoControl start *********************"
                              : "************ DeviceIoControl start non-overlapped *********************");
  // The status byte says it all: a driver that does not answer leaves the
  // off-line value.
  std::uint8_t status = kStatusOffline;
  static_cast<void>(device_->QueryStatus(status));
  if (status != lastStatus_.load()) {
    TRV_INFO(portId, "CPortLpt::CheckDeviceIoControl", "LPT Status : %02x \n", static_cast<int>(status));
    lastStatus_.store(status);
  }
  return IsOnlineStatus(status);
}

int CPortLpt::ReadPort(std::uint8_t* buffer, int length) {
  static const char* kOp = "CPortLpt::ReadPort";
  if (IsTerminating()) {
    TRV_INFO(portId, kOp, "1st flag.");
    return 0;
  }
  if (!device_->IsOpen()) {
    TRV_ERROR(portId, kOp, "m_hPort is NULL");
    return 0;
  }

  const bool online = CheckDeviceIoControl();
  const int status = online ? ConnectStatusOnline : ConnectStatusOffline;
  connectStatus.store(status);
  if (status != lastPowerStatus_) {
    TRV_INFO(portId, kOp, "LPT Power Status Changed : %d", status);
    FirePowerStatus(online);
    lastPowerStatus_ = status;
  }
  if (!m_bOpen.load()) {
    if (IsTerminating()) TRV_INFO(portId, kOp, "last flag.");
    TRV_INFO(portId, kOp, "m_bOpen is FALSE");
    return 0;
  }

  // The driver reads the back channel without waiting; one call takes what
  // is there (at most one small block).
  TRV_VERBOSE(portId, kOp,
              useOverlappedIO ? "************ ReadFile start *********************"
                              : "************ ReadFile start Non-Overlapped *********************");
  const int n =
      buffer != nullptr ? device_->Read(buffer, std::min(length, kReadBlock), platform::Deadline::After(0)) : 0;
  if (n > 0) return n;

  TRV_VERBOSE(portId, kOp, "************ ReadFile data length zero. *********************");
  if (IsTerminating()) {
    TRV_INFO(portId, kOp, "2nd flag.");
    return 0;
  }
  if (probes_.TakeSlot(platform::TickCountMs(), IsWriting(), lastWriteAt_.load())) WriteNullByte();
  return 0;
}

void CPortLpt::WriteNullByte() {
  if (!useWriteNullByte) return;
  std::lock_guard<std::mutex> hold(writeLock_);
  // A caller's write that began meanwhile goes first; the probe is skipped.
  // So it is in the pauses of a transfer a caller writes piece by piece
  // (bytes written within the probe interval): the zero byte would land in
  // the printer's data.
  if (IsWriting() || probes_.WriteTooRecent(platform::TickCountMs(), lastWriteAt_.load())) return;
  const int timeout = timeouts_.writeMultiplier + timeouts_.writeConstant;
  if (device_->Write(&kNullByte, 1, platform::Deadline::After(timeout)) == 1)
    TRV_INFO(portId, "CPortLpt::WriteNullByte", "NULL byte write");
}

int CPortLpt::WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) {
  static const char* kOp = "CPortLpt::WritePort";
  if (!m_bOpen.load() || bytes == nullptr || length <= 0) {
    TRV_ERROR(portId, kOp, "-fail to invalid parameters");
    return -1;
  }
  TRV_VERBOSE(portId, kOp, "call WriteFile");
  const long long limit = static_cast<long long>(timeouts_.writeMultiplier) * length + timeouts_.writeConstant;
  int written = 0;
  {
    std::lock_guard<std::mutex> hold(writeLock_);
    lastWriteAt_.store(platform::TickCountMs());
    written = device_->Write(
        bytes, length, platform::Deadline::After(WriteTimeLeft(static_cast<int>(std::min<long long>(limit, INT_MAX)))));
    lastWriteAt_.store(platform::TickCountMs());
  }
  if (written < 0) {
    TRV_ERROR(portId, kOp, "GetLastError() : %d", device_->LastStatus().systemError);
    return -1;
  }
  DumpWritten(bytes, written);
  TRV_VERBOSE(portId, kOp, "-(%d/%d)", written, length);
  if (written == 0) return 0;
  if (afterSleepMs > 0) {
    platform::SleepMs(afterSleepMs);
  } else if (afterSleepMs == 0 && afterWriteSleep > 0) {
    platform::SleepMs(afterWriteSleep);
  }
  return written;
}

void CPortLpt::ClosePort() {
  m_bOpen.store(false);
  // Stop the read thread before the device goes, so that it never touches
  // a closed (or reused) descriptor; Cancel ends a write it is in at once.
  Quit();
  device_->Cancel();
  StopReadThread();
  Join();  // also when useReadThread was switched off while the thread ran
  device_->Close();
  TRV_INFO(portId, "CPortLpt::ClosePort", "-Success");
  CPortInterface::ClosePort();
}
