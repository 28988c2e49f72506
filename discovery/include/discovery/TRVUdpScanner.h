#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "discovery/NetHelper.h"
#include "discovery/XUdpSocket.h"
#include "foundation/XString.h"
#include "foundation/XThread.h"

// What the scanner keeps about one device that answered (644 bytes).
struct DiscoveredDevice {
  char address[16] = {};          // dotted text of the sender, NUL-terminated
  std::uint32_t requestKind = 0;  // 1 or 2: the request it answered
  std::uint32_t replyLength = 0;  // bytes kept in reply (the rest is cut)
  std::uint8_t reply[620] = {};
};
static_assert(sizeof(DiscoveredDevice) == 644, "device record keeps its fixed size");

// Network discovery: sends the "FIND" and "__[I_F]__[PRT_REG]" requests on
// every local interface that can broadcast and records who answers.
//
// Building it lists the local interfaces; it sends nothing until Start. The
// network port builds one per port and never starts it. Threading: Start,
// Stop, CloseSockets, ResetState and destruction run on the owner's thread
// and take the scanner's lock (bounded wait); the scanner's own thread runs
// RunOnce without that lock; replies arrive on the sockets' receive threads.
class CTRVUdpScanner : public XThread {
 public:
  enum RequestKind : int { RequestFind = 1, RequestRegister = 2 };
  // UDP ports the two requests go to.
  static constexpr int kFindPort = 50101;
  static constexpr int kRegisterPort = 50102;

  struct ScanOptions {
    int requestMask = 3;    // bit 0: "FIND", bit 1: "__[I_F]__[PRT_REG]"
    int intervalMs = 1000;  // pause between two rounds of requests
    int findPort = kFindPort;
    int registerPort = kRegisterPort;
    std::uint32_t destination = 0;  // 0: each interface's broadcast address
  };

  // Lists the local interfaces (CNetHelper::GetNetworkInterfaceList).
  CTRVUdpScanner();
  // Uses the given interfaces instead of the system's.
  explicit CTRVUdpScanner(const std::vector<NetInterfaceRecord>& interfaces);
  ~CTRVUdpScanner() override;

  // Opens the sockets (bound to each interface's address) and starts the
  // thread. False when already running or when no socket could be opened.
  bool Start(const ScanOptions& options);
  // Stops the thread and closes every socket; nothing when not running.
  void Stop();
  // Closes the sockets of one interface selected by kindMask (bit 0 first,
  // bit 1 second).
  void CloseSockets(int index, int kindMask);
  // Puts the two state words and the state flag back to their built values.
  void ResetState();

  // Writes request kind into buffer (at most size bytes); returns its length,
  // 0 for an unknown kind or too small a buffer. No terminator is written.
  static int BuildRequest(int kind, std::uint8_t* buffer, int size);

  int InterfaceCount() const { return static_cast<int>(interfaces_.size()); }
  bool GetInterface(int index, NetInterfaceRecord& record) const;
  bool IsRunning();
  int RequestMask();
  int OpenSocketCount();
  // A copy of the devices that answered, keyed by their dotted address.
  std::map<XStringA, DiscoveredDevice> FoundDevices() const;
  // Requests sent and sends that failed since the last Start.
  int SentCount() const { return sent_.load(); }
  int FailedSendCount() const { return failedSends_.load(); }

 protected:
  void RunOnce() override;

 private:
  struct SocketPair {
    std::unique_ptr<XUdpSocket> socket[2];
  };
  void Init(const std::vector<NetInterfaceRecord>& interfaces);
  void CloseSocketsLocked(int index, int kindMask);
  void OnReply(int kind, std::uint32_t from, const std::uint8_t* bytes, int length);

  std::mutex lock_;                               // guards everything below up to foundLock_
  std::map<int, NetInterfaceRecord> interfaces_;  // index -> interface, fixed after building
  std::vector<SocketPair> sockets_;               // one entry per interface; emptied slots also under sendLock_
  int requestMask_ = 0;
  bool running_ = false;
  bool closing_ = false;
  int stateWord1_ = 0;
  int stateWord2_ = 0;
  bool stateFlag_ = true;

  // Held by RunOnce around each send and by whoever empties a socket slot,
  // so that a socket is never closed under a send (RunOnce cannot take lock_).
  std::mutex sendLock_;

  mutable std::mutex foundLock_;  // guards found_ (written by receive threads)
  std::map<XStringA, DiscoveredDevice> found_;

  std::atomic<int> sent_{0};
  std::atomic<int> failedSends_{0};
};
