/*
 * Sends discovery requests as UDP broadcasts on each chosen network interface and collects the
 * replies, keyed by the sender's address. Init stores the interfaces by index and sizes a socket
 * table to match. Start opens one socket per interface for each request kind in the mask, each
 * with a handler feeding OnReply, then starts the thread whose RunOnce sends the requests. Stop
 * joins that thread and closes the sockets. lock_ guards running state and the table, sendLock_ a
 * send against its socket being taken, foundLock_ the replies.
 */
#include "discovery/TRVUdpScanner.h"

#include <algorithm>
#include <cstring>

#include "foundation/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/Socket.h"

namespace {
constexpr char kFindRequest[] = "FIND";
constexpr int kLockWaitMs = 10000;

// Holds the scanner's lock for a scope, waiting at most kLockWaitMs; after a
// time-out the caller goes on without it (a fatal trace line records it).
// It retries try_lock instead of using a timed mutex, whose waits the
// thread sanitizer of our toolchain cannot follow.
class ScannerLock {
 public:
  // The first try_lock comes before the deadline is set, so an uncontended lock costs no wait.
  ScannerLock(std::mutex& m, const char* who) : m_(m), owns_(m.try_lock()) {
    const platform::Deadline until = platform::Deadline::After(kLockWaitMs);
    while (!owns_ && !until.Expired()) {
      platform::SleepMs(1);
      owns_ = m_.try_lock();
    }
    if (!owns_) TRV_FATAL(who, "lock wait of %d ms timed out", kLockWaitMs);
  }
  ~ScannerLock() {
    if (owns_) m_.unlock();
  }
  ScannerLock(const ScannerLock&) = delete;
  ScannerLock& operator=(const ScannerLock&) = delete;

 private:
  std::mutex& m_;
  bool owns_;
};
constexpr char kRegisterRequest[] = "__[I_F]__[PRT_REG]";
constexpr int kRequestBufferSize = 19;
}  // namespace

CTRVUdpScanner::CTRVUdpScanner() {
  std::vector<NetInterfaceRecord> list;
  // When the system list cannot be read, the scanner has no interfaces and Start returns false.
  CNetHelper::GetNetworkInterfaceList(&list);
  Init(list);
}

CTRVUdpScanner::CTRVUdpScanner(const std::vector<NetInterfaceRecord>& interfaces) {
  Init(interfaces);
}

void CTRVUdpScanner::Init(const std::vector<NetInterfaceRecord>& interfaces) {
  SetName("UdpScannerThread");
  // Keys run from 0 to size-1, the same numbers that index sockets_.
  for (std::size_t i = 0; i < interfaces.size(); ++i) interfaces_[static_cast<int>(i)] = interfaces[i];
  sockets_.resize(interfaces.size());
}

CTRVUdpScanner::~CTRVUdpScanner() {
  Stop();
  {
    ScannerLock g(lock_, "CTRVUdpScanner::~CTRVUdpScanner");
    stateWord1_ = 0;
    stateWord2_ = 0;
    // Mask 3 closes both kinds of socket, whatever Stop left open.
    for (int i = 0; i < InterfaceCount(); ++i) CloseSocketsLocked(i, 3);
    sockets_.clear();
  }
  std::lock_guard<std::mutex> f(foundLock_);
  found_.clear();
}

int CTRVUdpScanner::BuildRequest(int kind, std::uint8_t* buffer, int size) {
  const char* text = nullptr;
  // Kind 1 (RequestFind) and kind 2 (RequestRegister) are the only texts. Any other kind, a null
  // buffer or a text longer than size gives 0, which Send treats as nothing to send.
  if (kind == RequestFind) text = kFindRequest;
  if (kind == RequestRegister) text = kRegisterRequest;
  if (text == nullptr || buffer == nullptr) return 0;
  const int length = static_cast<int>(std::strlen(text));
  if (length > size) return 0;
  std::memcpy(buffer, text, static_cast<std::size_t>(length));
  return length;
}

bool CTRVUdpScanner::Start(const ScanOptions& options) {
  ScannerLock g(lock_, "CTRVUdpScanner::Start");
  // A second Start while running changes nothing and returns false.
  if (running_) return false;
  int opened = 0;
  for (auto& [index, record] : interfaces_) {
    std::uint32_t local = 0;
    std::uint32_t broadcast = 0;
    std::memcpy(&local, record.address, 4);
    std::memcpy(&broadcast, record.broadcast, 4);
    // A nonzero destination in options sends to that one address instead of the interface's
    // broadcast address.
    const std::uint32_t destination = options.destination != 0 ? options.destination : broadcast;
    for (int k = 0; k < 2; ++k) {
      // Bit k of the mask selects request kind k+1: bit 0 the find request, bit 1 the register
      // request, and mask 3 both.
      if ((options.requestMask & (1 << k)) == 0) continue;
      const int kind = k + 1;
      auto socket = std::make_unique<XUdpSocket>();
      const int port = kind == RequestFind ? options.findPort : options.registerPort;
      auto handler = [this, kind](std::uint32_t from, int, const std::uint8_t* bytes, int length) {
        OnReply(kind, from, bytes, length);
      };
      // A socket that fails to open is skipped; Start fails only when none opened.
      if (!socket->Open(local, destination, port, handler)) continue;
      sockets_[static_cast<std::size_t>(index)].socket[k] = std::move(socket);
      ++opened;
    }
  }
  if (opened == 0) return false;
  // Only the two kind bits are kept, so RunOnce and Stop never look past socket[1].
  requestMask_ = options.requestMask & 3;
  running_ = true;
  sent_ = 0;
  failedSends_ = 0;
  SetInterval(options.intervalMs);
  XThread::Start();
  return true;
}

void CTRVUdpScanner::RunOnce() {
  // The owner holds lock_ while it joins this thread, so this takes only
  // sendLock_; the table's size and the mask do not change while it runs.
  for (auto& entry : sockets_) {
    for (int k = 0; k < 2; ++k) {
      if ((requestMask_ & (1 << k)) == 0) continue;
      // The buffer is rebuilt for each send and fits the longer of the two texts.
      std::uint8_t buffer[kRequestBufferSize] = {};
      const int length = BuildRequest(k + 1, buffer, sizeof buffer);
      // sendLock_ keeps CloseSocketsLocked from taking the socket away between the check and the
      // send.
      std::lock_guard<std::mutex> g(sendLock_);
      if (!entry.socket[k]) continue;
      const int r = entry.socket[k]->Send(buffer, length);
      // Send gives -1 on failure, 0 when nothing was sent, and otherwise the byte count; only a
      // positive result counts as sent.
      if (r < 0) ++failedSends_;
      if (r > 0) ++sent_;
    }
  }
}

void CTRVUdpScanner::Stop() {
  ScannerLock g(lock_, "CTRVUdpScanner::Stop");
  if (!running_) return;
  Quit();
  // The thread is joined before its sockets go, so no send runs on a closed socket.
  Join();
  for (int i = 0; i < InterfaceCount(); ++i) CloseSocketsLocked(i, requestMask_);
  requestMask_ = 0;
  closing_ = false;
  running_ = false;
}

void CTRVUdpScanner::CloseSockets(int index, int kindMask) {
  ScannerLock g(lock_, "CTRVUdpScanner::CloseSockets");
  CloseSocketsLocked(index, kindMask);
}

void CTRVUdpScanner::CloseSocketsLocked(int index, int kindMask) {
  // An unknown index, an empty table or a close already under way does nothing.
  if (sockets_.empty() || closing_ || interfaces_.find(index) == interfaces_.end()) return;
  auto& entry = sockets_[static_cast<std::size_t>(index)];
  for (int k = 0; k < 2; ++k) {
    if ((kindMask & (1 << k)) == 0) continue;
    std::unique_ptr<XUdpSocket> socket;
    {
      std::lock_guard<std::mutex> g(sendLock_);
      // The socket is moved out under sendLock_ and closed outside it, so waiting for its receive
      // thread does not hold up sends.
      socket = std::move(entry.socket[k]);
    }
    if (socket) socket->Close();
  }
}

void CTRVUdpScanner::ResetState() {
  ScannerLock g(lock_, "CTRVUdpScanner::ResetState");
  stateWord1_ = 0;
  stateWord2_ = 0;
  stateFlag_ = true;
}

void CTRVUdpScanner::OnReply(int kind, std::uint32_t from, const std::uint8_t* bytes, int length) {
  DiscoveredDevice device;
  const std::string text = platform::FormatAddress(from);
  // The address text is cut short enough to leave the field's last byte for the terminator.
  std::memcpy(device.address, text.c_str(), std::min(text.size(), sizeof device.address - 1));
  device.requestKind = static_cast<std::uint32_t>(kind);
  // A reply longer than the field is cut to the field's size; replyLength records how much was
  // kept.
  const int kept = std::min(length, static_cast<int>(sizeof device.reply));
  std::memcpy(device.reply, bytes, static_cast<std::size_t>(kept));
  device.replyLength = static_cast<std::uint32_t>(kept);
  std::lock_guard<std::mutex> f(foundLock_);
  // A later reply from the same address replaces the earlier one, whatever its kind.
  found_[XStringA(text.c_str())] = device;
}

bool CTRVUdpScanner::GetInterface(int index, NetInterfaceRecord& record) const {
  auto it = interfaces_.find(index);
  if (it == interfaces_.end()) return false;
  record = it->second;
  return true;
}

bool CTRVUdpScanner::IsRunning() {
  ScannerLock g(lock_, "CTRVUdpScanner::IsRunning");
  return running_;
}

int CTRVUdpScanner::RequestMask() {
  ScannerLock g(lock_, "CTRVUdpScanner::RequestMask");
  return requestMask_;
}

int CTRVUdpScanner::OpenSocketCount() {
  ScannerLock g(lock_, "CTRVUdpScanner::OpenSocketCount");
  int n = 0;
  for (const auto& entry : sockets_) n += (entry.socket[0] ? 1 : 0) + (entry.socket[1] ? 1 : 0);
  return n;
}

std::map<XStringA, DiscoveredDevice> CTRVUdpScanner::FoundDevices() const {
  std::lock_guard<std::mutex> f(foundLock_);
  return found_;
}
