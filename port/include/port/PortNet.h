#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/XString.h"
#include "platform/Socket.h"
#include "port/PortInterface.h"

class CTRVUdpScanner;
class NetLinkRules;

// A network printer's raw printing port over TCP (port types 1 and 2), named
// a.b.c.d[:port] (TCP port 9100 when none is given).
//
// Besides reading and writing, the read thread keeps watching that the
// printer is reachable: it notices a close or reset from the printer and a
// failing one-byte probe, pings the printer (ICMP echo) when the connection
// has gone quiet, marks the port off-line and reconnects by itself when the
// printer answers again. A printer that answers on its connection is never
// taken off-line by an unanswered ping (many networks drop ICMP), and where
// this system can open no ICMP socket at all the connection decides alone.
// The rules are written down in docs/network-port.md and decided by
// NetLinkRules (port/src), which the read thread asks at each step.
//
// Threading: as CPortInterface. The socket is replaced only by the read
// thread (reconnect) and by OpenPort/ClosePort while the read thread is not
// running; socketLock_ keeps WritePort from sending on a socket that the
// read thread is closing. ClosePort wakes a read thread blocked on the socket
// (shutdown), joins it and only then closes the socket, so it never hangs
// and never closes a handle another thread still uses.
class CPortNet : public CPortInterface {
 public:
  static constexpr int kDefaultTcpPort = 9100;

  CPortNet();
  ~CPortNet() override;

  void SetUsePingCheck(bool use) override;
  void SetAliveCheckOption(int connectTimeoutMs, int pingReplyLimitMs, int pingAttempts) override;
  void SetWriteRetryOption(int waitMs, int totalMs) override;
  void SetReadTimeout(int ms) override;
  bool OpenPort() override;
  void ClosePort() override;
  bool CreateDeviceOption(int portType, const XStringA& portName) override;
  int ReadPort(std::uint8_t* buffer, int length) override;
  int ReadPortAvailable() override;
  int WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) override;

  // Splits a.b.c.d[:port]; false when the address fails the dotted-address
  // check or the port is not above 0.
  static bool ParsePortName(const XStringA& portName, XStringA& address, int& tcpPort);

  int TcpPort() const { return tcpPort_; }
  bool IsAlive() const { return m_bIsAlive.load(); }
  bool ReconnectPending() const { return reconnectPending_.load(); }
  bool UsesPingCheck() const { return usePingCheck_.load(); }
  int PingAttempts() const { return pingAttempts_.load(); }
  int PingReplyLimit() const { return pingReplyLimitMs_.load(); }
  int ConnectTimeout() const { return connectTimeoutMs_.load(); }
  int ReadTimeout() const { return readTimeoutMs_.load(); }
  int WriteWait() const { return writeWaitMs_.load(); }
  int WriteWindow() const { return writeWindowMs_.load(); }
  // False when this system could open no ICMP socket: the ping check then
  // relies on the connection alone.
  bool PingAvailable() const { return pingAvailable_.load(); }
  CTRVUdpScanner* Scanner() const { return scanner_.get(); }

 private:
  bool ConnectSocket();
  void CloseSocket(bool quick);
  bool ReceiveFINPacket();
  bool SetNonBlockingSocket();
  bool SetKeepAlive();
  bool SetTcpNoDelay();
  bool AddFDCloseEventSelect();
  bool CheckWriteFD();
  void WriteNullByte();
  bool CheckAlive();
  // What the system says about when the printer was last heard on the
  // connection, as NetLinkRules takes it.
  int HeardMs() const;
  void GoOffline();
  // Closes an off-line connection and makes it again; true when the port
  // is back on-line.
  bool Reconnect();
  // Sleeps up to ms; true when the read thread is asked to stop meanwhile.
  bool SleepInterruptible(int ms);
  // Sleep after a successful write of n bytes.
  void SleepAfterWrite(int n, int afterSleepMs);

  int tcpPort_ = kDefaultTcpPort;
  platform::SocketHandle socket_ = platform::kInvalidSocket;  // changed under socketLock_
  std::mutex socketLock_;
  std::atomic<bool> m_bIsAlive{false};
  std::atomic<bool> reconnectPending_{false};
  std::atomic<bool> pingAvailable_{true};
  bool closeEventSelected_ = false;  // the FD_CLOSE watch is armed (read thread)
  bool libraryStarted_ = false;
  std::unique_ptr<CTRVUdpScanner> scanner_;

  // Options: set by the caller, read by the read thread.
  std::atomic<bool> usePingCheck_{true};
  std::atomic<bool> aliveOptionsSet_{false};
  std::atomic<int> pingAttempts_{3};
  std::atomic<int> pingReplyLimitMs_{800};
  std::atomic<int> connectTimeoutMs_{2000};
  std::atomic<int> readTimeoutMs_{200};
  int pingIntervalMs_ = 500;
  int nullByteIntervalMs_ = 500;
  // When the printer counts as there, and what the read thread does about
  // it; with the read thread's memory of pings, probes and bytes received
  // (read thread only, reset by OpenPort before the thread starts).
  std::unique_ptr<NetLinkRules> rules_;
  std::atomic<std::uint64_t> lastWriteAt_{0};  // last bytes handed to the socket (set under socketLock_)
  std::atomic<int> writeWaitMs_{100};
  std::atomic<int> writeWindowMs_{2000};
};
