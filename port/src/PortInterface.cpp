/*
 * Base port class for the device connection. Bytes read from the device are appended to the parser
 * under queueLock, either by RunOnce on the read thread or inline in Read when no thread is used.
 * The parser sorts them into per-device queues, which ReadQueue, QueueLength and ClearQueue read.
 * Write lets one writer at a time hold writeLock_ and feeds WritePort in chunks. While it runs,
 * its deadline, start, length and secret sit in members that WriteTimeLeft and DumpWritten read.
 * Here ReadPort, ReadPortAvailable and WritePort just return 0, and the option setters do nothing.
 */
#include "port/PortInterface.h"

#include <algorithm>
#include <chrono>

#include "foundation/BoundedLock.h"
#include "foundation/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/SecureWipe.h"
#include "port/HubioParser.h"
#include "port/PrinterParser.h"

namespace {
// Every queueLock wait in this file uses BoundedLock's default timeout.
constexpr int kQueueLockMs = BoundedLock::kDefaultTimeoutMs;
// One pause that ReadQueue takes when the queue holds less than was asked for, giving the read
// thread time to append.
constexpr int kFirstWaitMs = 30;
// Longest pause between retries when WritePort takes nothing; WriteTimeLeft shortens it to the
// time left before the Write's deadline.
constexpr int kWriteFullPauseMs = 50;
// A Write waiting for another one to end looks at the port this often.
constexpr int kWriteTurnStepMs = 50;
// Sent by CheckConnectionMode, whose reply of kConnectModeReplyLength bytes, read within
// kConnectModeTimeoutMs, decides which parser the port uses.
constexpr std::uint8_t kConnectModeQuery[3] = {0x1D, 0x49, 0x04};
constexpr int kConnectModeReplyLength = 6;
constexpr int kConnectModeTimeoutMs = 300;

// Poll interval is a tenth of the timeout, at least 1 ms and 100 ms above 1000 ms: 500 gives 50, 5
// gives 1 (5/10 is 0), 0 or a negative value gives 1, and 2000 gives 100.
int PollStep(int timeoutMs) {
  return timeoutMs > 1000 ? 100 : std::max(1, timeoutMs / 10);
}

}  // namespace

CPortInterface::CPortInterface() = default;

CPortInterface::~CPortInterface() {
  // The worker must be gone before the parser it feeds.
  StopReadThread();
  // StopReadThread returns at once when useReadThread is off, so Quit and Join are called here
  // again whatever that flag says.
  Quit();
  Join();
  // The parser is dropped under queueLock, so any thread still inside a queue call finishes before
  // it goes.
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::~CPortInterface");
  parser_.reset();
}

// These option setters accept their values and ignore them in this class.
void CPortInterface::SetUsePingCheck(bool) {}
void CPortInterface::SetAliveCheckOption(int, int, int) {}
void CPortInterface::SetWriteRetryOption(int, int) {}
void CPortInterface::SetReadTimeout(int) {}
void CPortInterface::SetUseDeviceSwitch(bool) {}
void CPortInterface::SetHandshake(int) {}
void CPortInterface::SetModemCheck(bool, bool) {}

// Any mode other than ConnectModeHubio, the detect mode included, gets the printer parser. The new
// parser is built outside the lock; the old one is freed when the move replaces it, while the lock
// is held.
void CPortInterface::CreateParser(int mode) {
  std::unique_ptr<CTRVParser> p;
  if (mode == ConnectModeHubio) {
    p = std::make_unique<CHubioParser>(portId);
  } else {
    p = std::make_unique<CPrinterParser>(portId);
  }
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::OpenPort");
  parser_ = std::move(p);
}

// Succeeds every time here; the parser matches connectMode as it stands at this call.
bool CPortInterface::OpenPort() {
  CreateParser(connectMode);
  return true;
}

void CPortInterface::ClosePort() {
  // The read thread is stopped before the parser is dropped, so it is not appending while the
  // parser goes.
  StopReadThread();
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::ClosePort");
  parser_.reset();
}

bool CPortInterface::CreateDeviceOption(int, const XStringA&) {
  return true;
}
int CPortInterface::ReadPort(std::uint8_t*, int) {
  return 0;
}
int CPortInterface::ReadPortAvailable() {
  return 0;
}
int CPortInterface::WritePort(const std::uint8_t*, int, int) {
  return 0;
}

// Does nothing unless useReadThread is set. The interval is 0 when readWaitsInDevice is set and
// readInterval otherwise.
void CPortInterface::StartReadThread() {
  if (!useReadThread) return;
  XStringA name;
  name.Format("PortReadThread %d", portId);
  SetName(name);
  SetInterval(readWaitsInDevice ? 0 : readInterval);
  Start();
}

// One pass of the read thread: a single ReadPort of up to kReadBlockSize bytes, appended to the
// parser under queueLock.
void CPortInterface::RunOnce() {
  std::uint8_t block[kReadBlockSize] = {};
  const int n = ReadPort(block, kReadBlockSize);
  if (n > 0) {
    {
      BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::RunOnce");
      if (parser_) parser_->Append(block, n);
    }
    {
      // arrivals_ only counts up, so a waiter that saw an older value can tell that something
      // arrived. The notify comes after arrivalLock_ is released.
      std::lock_guard<std::mutex> g(arrivalLock_);
      ++arrivals_;
    }
    arrival_.notify_all();
  }
  // The block is zeroed after every pass, whether or not data came.
  platform::SecureZero(block, sizeof block);
}

// Returns at once when data is already queued or the timeout is zero or less. Otherwise it waits
// for the next arrival on any device. Because of that, the length it returns for this device can
// still be 0.
int CPortInterface::WaitForData(int deviceId, int timeoutMs) {
  int queued = QueueLength(deviceId);
  if (queued > 0 || timeoutMs <= 0) return queued;
  std::unique_lock<std::mutex> g(arrivalLock_);
  const std::uint64_t seen = arrivals_;
  arrival_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return arrivals_ != seen; });
  g.unlock();
  return QueueLength(deviceId);
}

// Returns true as soon as m_bTerminateThread is seen and false once ms has passed without it.
bool CPortInterface::SleepUnlessClosing(int ms) {
  const platform::Deadline until = platform::Deadline::After(ms);
  for (;;) {
    if (m_bTerminateThread.load()) return true;
    const int left = until.RemainingMs();
    if (left <= 0) return false;
    // Quit ends the wait at once, so an idle thread wakes only when its
    // time is up. A stop signal left over from an earlier close (the thread
    // not yet restarted) ends the wait early: short sleeps then.
    if (WaitForStop(left) && !m_bTerminateThread.load()) platform::SleepMs(std::min(10, left));
  }
}

// With no deadline (0) wantedMs comes back unchanged. A deadline already past gives 0. Otherwise
// the smaller of wantedMs (floored at 0) and the time left: wanting 50 with 30 ms left gives 30.
int CPortInterface::WriteTimeLeft(int wantedMs) const {
  if (writeDeadline_ == 0) return wantedMs;
  const std::uint64_t now = platform::TickCountMs();
  if (now >= writeDeadline_) return 0;
  return static_cast<int>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(0, wantedMs)), writeDeadline_ - now));
}

void CPortInterface::DumpWritten(const std::uint8_t* bytes, int length) {
  // Written bytes are dumped on the channel portId + kTraceDumpOffset, and only while that channel
  // is registered.
  const int channel = portId + kTraceDumpOffset;
  if (bytes == nullptr || length <= 0 || !CTraceLog::IsRegistered(channel)) return;
  if (writeSecret_.Empty()) {
    CTraceLog::Dump(channel, bytes, length);
    return;
  }
  // The secret's positions count from the start of the running Write; bytes
  // from anywhere else while it runs are masked whole rather than risk it.
  const auto start = reinterpret_cast<std::uintptr_t>(writeStart_);
  const auto at = reinterpret_cast<std::uintptr_t>(bytes);
  if (writeStart_ == nullptr || at < start || at - start >= static_cast<std::uintptr_t>(writeLength_)) {
    CTraceLog::DumpMasked(channel, bytes, length, 0, length);
    return;
  }
  // The mask start is moved into this chunk's own offsets: with the secret at offset 10, length 4,
  // and a chunk starting 8 bytes into the Write, masking starts at 2 for 4 bytes.
  const int into = static_cast<int>(at - start);
  CTraceLog::DumpMasked(channel, bytes, length, writeSecret_.offset - into, writeSecret_.length);
}

int CPortInterface::Read(CTRVQueue& queue, int length, int timeoutMs, int deviceId) {
  TRV_VERBOSE(portId, "CPortInterface::Read", "+(reqReadLen : %d, timeout: %d)", length, timeoutMs);
  // Returns 0 without waiting when the port is not open or length is not positive.
  if (!m_bOpen.load() || length <= 0) {
    TRV_ERROR(portId, "CPortInterface::Read", "-fail to invalid parameters");
    return 0;
  }
  if (!useReadThread) {
    // No read thread: read the device here until enough came or time is up.
    const platform::Deadline until = platform::Deadline::After(timeoutMs);
    int total = 0;
    std::uint8_t block[kReadBlockSize];
    for (;;) {
      std::fill(std::begin(block), std::end(block), 0);
      // Never asks for more than is still wanted, so the parser gets at most length bytes from
      // this loop.
      const int want = std::min(length - total, kReadBlockSize);
      const int n = ReadPort(block, want);
      if (n > 0) {
        BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::Read");
        if (parser_) parser_->Append(block, n);
        total += n;
      }
      if (total >= length) break;
      // Expiry is checked only after the sleep, so even a zero timeout gets one read and one
      // PollStep pause.
      platform::SleepMs(PollStep(timeoutMs));
      if (until.Expired()) break;
    }
    platform::SecureZero(block, sizeof block);
    if (total == 0) return 0;
    // ReadQueue is then asked only for as many bytes as were read here, with the same timeout.
    length = total;
  }
  return ReadQueue(queue, length, timeoutMs, deviceId);
}

// Moves up to length bytes from the device's queue into the caller's queue and returns the count
// moved, which is smaller on timeout. The deadline starts after the first pause, so the wait can
// run to timeoutMs plus kFirstWaitMs.
int CPortInterface::ReadQueue(CTRVQueue& queue, int length, int timeoutMs, int deviceId) {
  if (QueueLength(deviceId) < length) platform::SleepMs(kFirstWaitMs);
  const platform::Deadline until = platform::Deadline::After(timeoutMs);
  int delivered = 0;
  while (delivered < length) {
    int moved = 0;
    {
      BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::ReadQueue");
      CTRVQueue* q = parser_ ? parser_->DataQueue(deviceId) : nullptr;
      if (q != nullptr && q->GetLength() > 0) {
        moved = std::min(length - delivered, q->GetLength());
        queue.Append(q->GetData(), moved);
        // Take with nullptr drops the bytes just copied from the parser's queue.
        q->Take(nullptr, moved);
      }
    }
    delivered += moved;
    if (delivered >= length) break;
    if (until.Expired()) break;
    // Sleeps only when nothing moved, so a partial batch is followed by an immediate retry.
    if (moved == 0) platform::SleepMs(PollStep(timeoutMs));
  }
  if (delivered < length) TRV_ERROR(portId, "CPortInterface::ReadQueue", "-fail (%d/%d)", delivered, length);
  return delivered;
}

// Returns the number of bytes WritePort accepted. It returns 0 for invalid input or when the turn
// could not be had.
int CPortInterface::Write(const std::uint8_t* bytes, int length, int afterSleepMs, int timeoutMs, SecretRange secret) {
  if (!m_bOpen.load() || bytes == nullptr || length <= 0) {
    TRV_ERROR(portId, "CPortInterface::Write", "-fail to invalid parameters");
    return 0;
  }
  const std::uint64_t begin = platform::TickCountMs();
  // Connections sharing this port write from their own threads. Their
  // commands must not interleave, and the time limit, bytes and secret below
  // are the running Write's own (the secret masks a PIN in the dump).
  std::unique_lock<std::timed_mutex> turn(writeLock_, std::defer_lock);
  // A negative timeoutMs means no time limit of its own; the wait for the turn is then bounded by
  // writeStallLimitMs.
  const int turnMs = timeoutMs >= 0 ? timeoutMs : std::max(0, writeStallLimitMs);
  if (!WaitForWriteTurn(turn, platform::Deadline::After(turnMs))) {
    TRV_ERROR(portId, "CPortInterface::Write", "Fail(0/%d) : another write holds the port", length);
    return 0;
  }
  writing.store(true);
  // The deadline counts from before the wait for the turn, so time spent queued behind another
  // Write uses up this one's limit.
  writeDeadline_ = timeoutMs >= 0 ? begin + static_cast<std::uint64_t>(timeoutMs) : 0;
  writeStart_ = bytes;
  writeLength_ = length;
  writeSecret_ = secret;
  int done = 0;
  int result = length;
  // A device that takes nothing is retried, but not for ever: the retries
  // end after writeStallLimitMs without progress (the class's own wait for
  // room included), at the time limit, or when the port closes.
  platform::Deadline stallBy = platform::Deadline::After(writeStallLimitMs);
  while (done < length) {
    // A writeChunkSize of 0 or less falls back to kReadBlockSize.
    const int chunk = std::min(length - done, writeChunkSize > 0 ? writeChunkSize : kReadBlockSize);
    const int r = WritePort(bytes + done, chunk, afterSleepMs);
    if (r > 0) {
      done += r;
      stallBy = platform::Deadline::After(writeStallLimitMs);
      // A partial chunk ends the Write with the count so far; it is not retried.
      if (r < chunk) {
        TRV_ERROR(portId, "CPortInterface::Write", "Fail(%d/%d)", done, length);
        result = done;
        break;
      }
      continue;
    }
    if (r == 0) {
      TRV_INFO(portId, "CPortInterface::Write", "Write buffer full continue (%d/%d)", done, length);
      if (!m_bOpen.load() || m_bTerminateThread.load() || stallBy.Expired() || WriteTimeLeft(1) == 0) {
        TRV_ERROR(portId, "CPortInterface::Write", "Fail(%d/%d)", done, length);
        result = done;
        break;
      }
      // Pauses at least 1 ms and at most kWriteFullPauseMs, cut short by the deadline.
      platform::SleepMs(std::max(1, WriteTimeLeft(kWriteFullPauseMs)));
      continue;
    }
    // Any negative return ends the Write with the bytes written so far; -1 only gets its own trace
    // text.
    if (r == -1) {
      TRV_ERROR(portId, "CPortInterface::Write", "Return -1, Fail(%d/%d)", done, length);
    } else {
      TRV_ERROR(portId, "CPortInterface::Write", "Fail(%d/%d)", done, length);
    }
    result = done;
    break;
  }
  // The running Write's state is cleared while writeLock_ is still held, so the next writer and
  // DumpWritten never see stale values.
  writeDeadline_ = 0;
  writeStart_ = nullptr;
  writeLength_ = 0;
  writeSecret_ = SecretRange{};
  writing.store(false);
  return result;
}

// Tries in steps of at most kWriteTurnStepMs. It gives up when the port closes, the thread is told
// to stop, or the deadline passes. An expired deadline still gets one try, since try_lock_until
// with a past time tries once.
bool CPortInterface::WaitForWriteTurn(std::unique_lock<std::timed_mutex>& turn, const platform::Deadline& until) {
  for (;;) {
    // Each step ends on the system clock, as BoundedLock's wait does: the
    // thread sanitizer follows that wait and not the steady-clock one.
    const auto stepEnd =
        std::chrono::system_clock::now() + std::chrono::milliseconds(std::min(until.RemainingMs(), kWriteTurnStepMs));
    if (turn.try_lock_until(stepEnd)) return true;
    if (!m_bOpen.load() || m_bTerminateThread.load() || until.Expired()) return false;
  }
}

// True only for ConnectStatusOnline.
bool CPortInterface::IsConnected() {
  const int status = connectStatus.load();
  TRV_VERBOSE(portId, "CPortInterface::IsConnected", " %d", status);
  return status == ConnectStatusOnline;
}

void CPortInterface::StopReadThread() {
  if (!useReadThread) return;
  TRV_VERBOSE(portId, "CPortInterface::StopReadThread", "stopReadThread : set to m_bTerminateThread flag");
  Quit();
  Join();
}

// Runs only in detect mode; the write result is not checked, and the answer buffer starts zeroed.
// When the test passes the port switches to the gateway parser; otherwise connectMode stays at
// detect with the parser it already has.
void CPortInterface::CheckConnectionMode() {
  if (connectMode != ConnectModeDetect) return;
  TRV_INFO(portId, "CPortInterface::CheckConnectionMode", "start");
  // The answer is read from device 0, which must accept bytes for it.
  SetUseDevice(0, true);
  Write(kConnectModeQuery, sizeof kConnectModeQuery, 0);
  CTRVQueue reply;
  Read(reply, kConnectModeReplyLength, kConnectModeTimeoutMs, 0);
  std::uint8_t answer[kConnectModeReplyLength] = {};
  reply.Peek(answer, kConnectModeReplyLength);
  if (answer[0] == 0x5F && (answer[4] & 0x10) != 0) {
    connectMode = ConnectModeHubio;
    CreateParser(ConnectModeHubio);
  }
}

// These parser queries take queueLock and answer 0 or false when no parser exists.
int CPortInterface::QueueLength(int deviceId) {
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::QueueLength");
  CTRVQueue* q = parser_ ? parser_->DataQueue(deviceId) : nullptr;
  return q != nullptr ? q->GetLength() : 0;
}

void CPortInterface::ClearQueue(int deviceId) {
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::ClearQueue");
  CTRVQueue* q = parser_ ? parser_->DataQueue(deviceId) : nullptr;
  if (q != nullptr) q->Clear();
}

bool CPortInterface::SetUseDevice(int deviceId, bool on) {
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::SetUseDevice");
  return parser_ ? parser_->SetUseDevice(deviceId, on) : false;
}

void CPortInterface::FirePowerStatus(bool online) {
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::FirePowerStatus");
  if (parser_) parser_->FirePowerStatusReceiver(online);
}

bool CPortInterface::HasParser() {
  BoundedLock hold(queueLock, kQueueLockMs, "CPortInterface::HasParser");
  return parser_ != nullptr;
}
