/*
 * Implements the shared device core. OpenPath creates the cancel event once and opens the device
 * for exclusive overlapped use. Run performs each read or write as one overlapped transfer that
 * waits on its own completion event and the cancel event together, and Cancel wakes every such
 * wait. Failures are kept in two atomic statuses, one for reads and one for everything else.
 */
#include "DeviceCore.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "IoWinError.h"
#include "Text.h"

namespace platform {

DeviceCore::~DeviceCore() {
  Detach();
  if (cancelEvent_ != nullptr) ::CloseHandle(cancelEvent_);
}

bool DeviceCore::OpenPath(const std::string& path) {
  if (path.empty()) {
    Fail(StatusOf(IoResult::NotFound));
    return false;
  }
  // The cancel event outlives each handle and is reused by later opens; only the destructor closes
  // it.
  if (cancelEvent_ == nullptr) cancelEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (cancelEvent_ == nullptr) {
    FailError(::GetLastError());
    return false;
  }
  HANDLE h = ::CreateFileW(win::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    FailError(::GetLastError());
    return false;
  }
  handle_ = h;
  ::ResetEvent(cancelEvent_);
  // Cleared only after a successful open; a cancel left over from the last session would otherwise
  // end every transfer on the new handle at once.
  cancelled_.store(false);
  status_.store(IoStatus{});
  readStatus_.store(IoStatus{});
  return true;
}

void DeviceCore::Detach() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
  handle_ = nullptr;
}

void DeviceCore::Cancel() {
  // The shared lock lets Cancel run beside transfers in progress while keeping the handle from
  // being closed under CancelIoEx.
  std::shared_lock<std::shared_mutex> hold(lock_);
  cancelled_.store(true);
  if (cancelEvent_ != nullptr) ::SetEvent(cancelEvent_);
  if (handle_ != nullptr) ::CancelIoEx(handle_, nullptr);
}

DeviceCore::Transfer DeviceCore::Run(bool write, void* buffer, int n, const Deadline& deadline) const {
  Transfer t;
  // A transfer asked for after a cancel is never issued.
  if (cancelled_.load()) {
    t.cancelled = true;
    return t;
  }
  OVERLAPPED ov{};
  ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ov.hEvent == nullptr) {
    t.error = ::GetLastError();
    return t;
  }
  DWORD moved = 0;
  const BOOL done = write ? ::WriteFile(handle_, buffer, static_cast<DWORD>(n), &moved, &ov)
                          : ::ReadFile(handle_, buffer, static_cast<DWORD>(n), &moved, &ov);
  DWORD error = done ? 0 : ::GetLastError();
  if (!done && error == ERROR_IO_PENDING) {
    HANDLE waits[2] = {ov.hEvent, cancelEvent_};
    // Index 0 is completion and 1 is the cancel event. Any other result, a timeout included,
    // counts as timed out unless the cancel flag is set.
    const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(deadline.RemainingMs()));
    if (woke != WAIT_OBJECT_0) {
      ::CancelIoEx(handle_, &ov);
      t.cancelled = woke == WAIT_OBJECT_0 + 1 || cancelled_.load();
      t.timedOut = !t.cancelled;
    }
    // Bytes moved before a cancel count: some drivers (and Wine) report
    // them beside ERROR_OPERATION_ABORTED, and they must not be lost.
    error = ::GetOverlappedResult(handle_, &ov, &moved, TRUE) ? 0 : ::GetLastError();
    // GetOverlappedResult with wait set blocks until the cancelled transfer has finished, so ov
    // and the buffer are not given up while the driver still uses them; an abort this call caused
    // is not an error.
    if (error == ERROR_OPERATION_ABORTED && (t.cancelled || t.timedOut)) error = 0;
    // An abort this call did not cause, while the cancel flag is set, comes from Cancel's
    // CancelIoEx on the whole handle.
    if (error == ERROR_OPERATION_ABORTED && cancelled_.load()) {
      t.cancelled = true;
      error = 0;
    }
  }
  ::CloseHandle(ov.hEvent);
  t.count = static_cast<int>(moved);
  t.error = error;
  return t;
}

DeviceCore::Transfer DeviceCore::Read(void* buffer, int n, const Deadline& deadline) const {
  return Run(false, buffer, n, deadline);
}

DeviceCore::Transfer DeviceCore::Write(const void* bytes, int n, const Deadline& deadline) const {
  return Run(true, const_cast<void*>(bytes), n, deadline);
}

bool DeviceCore::Pause(int ms, const Deadline& deadline) const {
  if (cancelled_.load()) return false;
  // For example, ms 500 with 200 ms left waits 200, and a passed deadline waits 0.
  const int wait = std::max(0, std::min(ms, deadline.RemainingMs()));
  if (cancelEvent_ != nullptr) {
    ::WaitForSingleObject(cancelEvent_, static_cast<DWORD>(wait));
  } else {
    ::Sleep(static_cast<DWORD>(wait));
  }
  return !cancelled_.load();
}

int DeviceCore::Fail(IoStatus status) {
  status_.store(status);
  return -1;
}

int DeviceCore::FailError(unsigned long error) {
  return Fail(StatusFromWinError(error));
}

int DeviceCore::FailRead(IoStatus status) {
  readStatus_.store(status);
  return -1;
}

int DeviceCore::FailReadError(unsigned long error) {
  return FailRead(StatusFromWinError(error));
}

}  // namespace platform
