#include "platform/SerialDevice.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "DeviceCore.h"
#include "IoWinError.h"
#include "NumberedName.h"

namespace platform {
namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

constexpr int kMaxComNumber = 9999;
// The bytes the driver already holds come at once; this only bounds the
// second read of a Read should the driver miscount them.
constexpr int kRestWaitMs = 50;

// The COM number in a device name such as \\.\COM12 (0 for another name).
int ComNumberOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  return detail::NumberedName(slash == std::string::npos ? path : path.substr(slash + 1), "COM", kMaxComNumber);
}

// Errors of a driver that has no modem status lines (Wine's pseudo-terminal
// behind a COM name answers without any error number at all).
bool NoModemLines(DWORD error) {
  return error == 0 || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_PARAMETER;
}

}  // namespace

struct SerialDevice::Impl {
  DeviceCore core;
  std::string path;  // guarded by core.Lock()

  HANDLE Handle() const { return static_cast<HANDLE>(core.Handle()); }
  // Records a failure of a call that answers true or false.
  bool Refuse(DWORD error) { return core.FailError(error) == 0; }
  // The driver's queue counts; false (with the error) when it no longer answers.
  bool Queues(COMSTAT& stat, DWORD* error = nullptr) const {
    DWORD errors = 0;
    if (::ClearCommError(Handle(), &errors, &stat)) return true;
    if (error != nullptr) *error = ::GetLastError();
    return false;
  }
};

SerialDevice::SerialDevice() : impl_(std::make_unique<Impl>()) {}

SerialDevice::~SerialDevice() {
  Close();
}

IoStatus SerialDevice::Open(const std::string& path) {
  DeviceCore& core = impl_->core;
  Exclusive hold(core.Lock());
  if (core.IsOpen()) return IoStatus{};
  // Share mode 0: the driver refuses every further open while this one lasts.
  if (!core.OpenPath(path)) return core.Status();
  HANDLE h = impl_->Handle();
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (::GetFileType(h) != FILE_TYPE_CHAR || !::GetCommState(h, &dcb)) {
    core.Detach();
    core.FailError(ERROR_INVALID_FUNCTION);
    return core.Status();
  }
  // Reads and writes wait until their count or until they are cancelled;
  // every bound comes from the caller's deadline.
  COMMTIMEOUTS none{};
  ::SetCommTimeouts(h, &none);
  impl_->path = path;
  return IoStatus{};
}

bool SerialDevice::IsOpen() const {
  Shared hold(impl_->core.Lock());
  return impl_->core.IsOpen();
}

IoStatus SerialDevice::LastStatus() const {
  return impl_->core.Status();
}

IoStatus SerialDevice::LastReadStatus() const {
  return impl_->core.ReadStatus();
}

std::uint64_t SerialDevice::DeviceNumber() const {
  // Windows names a serial device by its COM number, which the system keeps
  // with the device: that number stands for it.
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return 0;
  return static_cast<std::uint64_t>(ComNumberOfPath(impl_->path));
}

void SerialDevice::Cancel() {
  impl_->core.Cancel();
}

void SerialDevice::Close() {
  DeviceCore& core = impl_->core;
  core.Cancel();
  Exclusive hold(core.Lock());
  core.Detach();
  impl_->path.clear();
}

bool SerialDevice::Configure(const SerialConfig& config) {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return impl_->Refuse(ERROR_INVALID_HANDLE);
  if (config.baud < 1 || config.dataBits < 5 || config.dataBits > 8 || config.parity < 0 || config.parity > 4 ||
      config.stopBits < 0 || config.stopBits > 2) {
    return impl_->Refuse(ERROR_INVALID_PARAMETER);
  }
  // One and a half stop bits exist only with 5 data bits.
  if (config.stopBits == 1 && config.dataBits != 5) return impl_->Refuse(ERROR_INVALID_PARAMETER);
  HANDLE h = impl_->Handle();
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) return impl_->Refuse(::GetLastError());
  dcb.BaudRate = static_cast<DWORD>(config.baud);
  dcb.ByteSize = static_cast<BYTE>(config.dataBits);
  // Our parity and stop bit numbers are the DCB's (NOPARITY .. SPACEPARITY,
  // ONESTOPBIT .. TWOSTOPBITS).
  dcb.Parity = static_cast<BYTE>(config.parity);
  dcb.StopBits = static_cast<BYTE>(config.stopBits);
  dcb.fBinary = TRUE;
  dcb.fParity = config.parity != 0 ? TRUE : FALSE;
  dcb.fOutxCtsFlow = config.rtsCts ? TRUE : FALSE;
  // The driver holds output while DSR is off itself.
  dcb.fOutxDsrFlow = config.dsrFlow ? TRUE : FALSE;
  dcb.fDtrControl = config.dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = config.xonXoff ? TRUE : FALSE;
  dcb.fInX = config.xonXoff ? TRUE : FALSE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.XonLim = 512;
  dcb.XoffLim = 512;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (config.rtsCts) {
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  } else {
    dcb.fRtsControl = config.rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  }
  if (!::SetCommState(h, &dcb)) return impl_->Refuse(::GetLastError());
  return true;
}

void SerialDevice::Purge(bool input, bool output) {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen() || (!input && !output)) return;
  // Only the queues: the ABORT flags would also end transfers under way.
  ::PurgeComm(impl_->Handle(), (input ? PURGE_RXCLEAR : 0u) | (output ? PURGE_TXCLEAR : 0u));
}

bool SerialDevice::Drain(Deadline deadline) {
  const DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return true;
  for (;;) {
    COMSTAT stat{};
    if (!impl_->Queues(stat) || stat.cbOutQue == 0) return true;
    if (core.Cancelled() || deadline.Expired()) return false;
    core.Pause(10, deadline);
  }
}

int SerialDevice::Baud() {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return impl_->core.FailError(ERROR_INVALID_HANDLE);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(impl_->Handle(), &dcb)) return impl_->core.FailError(::GetLastError());
  return static_cast<int>(dcb.BaudRate);
}

bool SerialDevice::GetModemLines(ModemLines& lines) {
  Shared hold(impl_->core.Lock());
  lines = ModemLines{};
  if (!impl_->core.IsOpen()) return impl_->Refuse(ERROR_INVALID_HANDLE);
  DWORD bits = 0;
  if (!::GetCommModemStatus(impl_->Handle(), &bits)) {
    // A driver without modem lines counts as having its lines up.
    const DWORD error = ::GetLastError();
    if (NoModemLines(error)) return true;
    return impl_->Refuse(error);
  }
  lines.present = true;
  lines.cts = (bits & MS_CTS_ON) != 0;
  lines.dsr = (bits & MS_DSR_ON) != 0;
  lines.dcd = (bits & MS_RLSD_ON) != 0;
  lines.ring = (bits & MS_RING_ON) != 0;
  return true;
}

bool SerialDevice::HungUp() {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return true;
  // An unplugged adapter's driver stops answering on the open handle.
  COMSTAT stat{};
  DWORD error = 0;
  return !impl_->Queues(stat, &error) && !NoModemLines(error);
}

int SerialDevice::BytesWaiting() {
  Shared hold(impl_->core.Lock());
  if (!impl_->core.IsOpen()) return impl_->core.FailError(ERROR_INVALID_HANDLE);
  COMSTAT stat{};
  DWORD error = 0;
  if (!impl_->Queues(stat, &error)) return impl_->core.FailError(error);
  return static_cast<int>(stat.cbInQue);
}

bool SerialDevice::WaitForInput(Deadline deadline) {
  const DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return false;
  for (;;) {
    COMSTAT stat{};
    if (!impl_->Queues(stat)) return false;
    if (stat.cbInQue > 0) return true;
    if (deadline.Expired() || !core.Pause(5, deadline)) return false;
  }
}

int SerialDevice::Read(void* buffer, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.FailRead({IoResult::Gone, ERROR_INVALID_HANDLE});
  if (n <= 0 || buffer == nullptr) return 0;
  // Without read time-outs a read waits for its whole count: ask for what
  // the driver holds, or for one byte and then for what came with it.
  COMSTAT stat{};
  DWORD error = 0;
  if (!impl_->Queues(stat, &error) && !NoModemLines(error)) return core.FailReadError(error);
  const int first = stat.cbInQue > 0 ? std::min(n, static_cast<int>(stat.cbInQue)) : 1;
  const DeviceCore::Transfer t = core.Read(buffer, first, deadline);
  if (t.error != 0) return core.FailReadError(t.error);
  int got = t.count;
  if (got == first && got < n && impl_->Queues(stat) && stat.cbInQue > 0) {
    const int more = std::min(n - got, static_cast<int>(stat.cbInQue));
    const DeviceCore::Transfer rest =
        core.Read(static_cast<unsigned char*>(buffer) + got, more, Deadline::After(kRestWaitMs));
    got += rest.count;
  }
  core.SetReadStatus(got == 0 && t.cancelled ? StatusOf(IoResult::Cancelled) : IoStatus{});
  return got;
}

int SerialDevice::Write(const void* bytes, int n, Deadline deadline) {
  DeviceCore& core = impl_->core;
  Shared hold(core.Lock());
  if (!core.IsOpen()) return core.Fail({IoResult::Gone, ERROR_INVALID_HANDLE});
  const auto* p = static_cast<const unsigned char*>(bytes);
  int done = 0;
  while (done < n && !core.Cancelled()) {
    const DeviceCore::Transfer t = core.Write(p + done, n - done, deadline);
    done += t.count;
    if (t.error != 0) {
      core.FailError(t.error);
      return done > 0 ? done : -1;
    }
    if (t.cancelled || t.timedOut || deadline.Expired()) break;
  }
  return core.EndWrite(done, n);
}

}  // namespace platform
