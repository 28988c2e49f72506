#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/SecretRange.h"
#include "foundation/TRVQueue.h"
#include "foundation/XString.h"
#include "foundation/XThread.h"
#include "platform/Deadline.h"
#include "port/PortTypes.h"
#include "port/TRVParser.h"

// Base class of every printer port. It is its own read thread: while the port
// is open and useReadThread is set, the thread reads the device (ReadPort)
// and hands the bytes to the port's parser, which files them into per-device
// queues; callers take bytes from those queues with ReadQueue/Read. Writes are
// cut into chunks of writeChunkSize and driven through WritePort.
//
// Threading: the caller's thread opens, closes, reads, writes and configures
// the port; the read thread runs RunOnce/ReadPort. They share the parser and
// its queues (under queueLock) and the atomic words below. Connections that
// share the port may write from threads of their own: their Writes take
// turns (writeLock_). Every wait in this class is bounded and ends early once
// the port is closing.
class CPortInterface : public XThread {
 public:
  static constexpr int kReadBlockSize = 4096;

  CPortInterface();
  ~CPortInterface() override;

  // Options of network ports; no-ops here.
  virtual void SetUsePingCheck(bool use);
  virtual void SetAliveCheckOption(int connectTimeoutMs, int pingReplyLimitMs, int pingAttempts);
  virtual void SetWriteRetryOption(int waitMs, int totalMs);
  virtual void SetReadTimeout(int ms);
  // Options of serial ports; no-ops here.
  virtual void SetUseDeviceSwitch(bool use);
  virtual void SetHandshake(int variant);
  virtual void SetModemCheck(bool requireCts, bool requireDsr);

  // Base: creates the parser for the connect mode; true. Each class then
  // opens its device, sets m_bOpen and connectStatus, starts the read thread
  // (StartReadThread) and runs CheckConnectionMode.
  virtual bool OpenPort();
  // Base: stops the read thread and destroys the parser (and its queues).
  // Each class first clears m_bOpen and releases its device. Never blocks
  // longer than the bounded waits of the read thread.
  virtual void ClosePort();
  // Parses portName into m_physicalPortName and the class's options.
  virtual bool CreateDeviceOption(int portType, const XStringA& portName);
  // Reads at most length bytes from the device; 0 when nothing came, -1 on
  // failure. Runs on the read thread (or the caller's without it).
  virtual int ReadPort(std::uint8_t* buffer, int length);
  // Bytes the device holds for reading (network ports); 0 here.
  virtual int ReadPortAvailable();
  // Writes length bytes: the count written, 0 when nothing could be written
  // now (the caller retries), -1 on failure. afterSleepMs > 0 is slept after
  // the write; 0 means afterWriteSleep; negative never sleeps.
  virtual int WritePort(const std::uint8_t* bytes, int length, int afterSleepMs);

  // Appends up to length bytes of deviceId to queue, waiting at most
  // timeoutMs; returns the bytes appended.
  int Read(CTRVQueue& queue, int length, int timeoutMs, int deviceId);
  // Takes up to length bytes from the device queue, waiting at most timeoutMs.
  int ReadQueue(CTRVQueue& queue, int length, int timeoutMs, int deviceId);
  // Writes all bytes in chunks; returns the bytes written. A device that
  // takes nothing is retried until writeStallLimitMs have passed without
  // progress; with timeoutMs >= 0 the whole write also ends (short) once
  // that time is up, waits for room included (an exchange bounds its
  // command so). The bytes at secret (a PIN) go to the dump of written
  // bytes as '*'. Any thread may call it: a Write running on another thread
  // is waited for (within timeoutMs, or writeStallLimitMs without one), so
  // that each write goes out whole; 0 when that wait runs out or the port
  // closes meanwhile.
  int Write(const std::uint8_t* bytes, int length, int afterSleepMs, int timeoutMs = -1, SecretRange secret = {});
  bool IsConnected();
  void StopReadThread();
  // In connect mode 2, asks the device whether it is the maker's gateway and
  // switches to the gateway parser when it is.
  void CheckConnectionMode();

  // Queue access for the port list manager (each takes queueLock).
  int QueueLength(int deviceId);
  // Waits at most timeoutMs until deviceId's queue holds bytes; returns the
  // bytes queued then. Ends as soon as the read thread files new bytes.
  int WaitForData(int deviceId, int timeoutMs);
  void ClearQueue(int deviceId);
  // Enables or disables a device index in the parser; false when out of range
  // or when there is no parser.
  bool SetUseDevice(int deviceId, bool on);
  // Tells the parser's power-status listeners that the link came or went.
  void FirePowerStatus(bool online);

  bool IsOpen() const { return m_bOpen.load(); }
  int GetConnectStatus() const { return connectStatus.load(); }
  bool IsWriting() const { return writing.load(); }
  bool HasParser();

  // Identity and options (written by the port list manager before open).
  int portType = 0;
  int portId = 0;
  int refCount = 0;
  int openCount = 0;
  XStringA m_physicalPortName;
  XStringA portName;
  bool moveDriverPort = true;
  int writeChunkSize = 4096;
  int readInterval = 100;
  // A second user of an open port sets these again while the read thread
  // runs; they are single words that both threads may touch.
  std::atomic<bool> useReadThread{true};
  std::atomic<bool> useOverlappedIO{true};
  std::atomic<bool> useWriteNullByte{true};
  int afterWriteSleep = 0;
  std::atomic<int> connectMode{ConnectModePrinter};
  // Longest time Write goes on without progress (a chunk the device does
  // not take), counted from the last bytes taken. Network ports set it to
  // their write window.
  int writeStallLimitMs = 10000;

 protected:
  // One read-thread iteration: ReadPort into a 4096-byte block, then the parser.
  void RunOnce() override;
  // Starts the read thread when useReadThread is set: name "PortReadThread
  // %d", pause readInterval (0 when the class's ReadPort itself waits for
  // the device; see readWaitsInDevice).
  void StartReadThread();
  // Sleeps up to ms; returns early (true) as soon as the port is closing
  // (Quit wakes it; m_bTerminateThread set).
  bool SleepUnlessClosing(int ms);
  // For WritePort: adds bytes just written (part of the running Write's
  // bytes) to the binary dump when it is on, the Write's secret masked.
  // Within Write only.
  void DumpWritten(const std::uint8_t* bytes, int length);
  // For WritePort: wantedMs, cut to what is left of the running Write's time
  // limit (0 once it has passed). Within Write only.
  int WriteTimeLeft(int wantedMs) const;

  std::atomic<bool> m_bOpen{false};
  std::atomic<int> connectStatus{ConnectStatusInitial};
  std::atomic<bool> writing{false};
  // Held for the whole of a Write: one at a time per port, whichever thread.
  std::timed_mutex writeLock_;
  std::uint64_t writeDeadline_ = 0;  // tick at which the running Write ends; 0: none (under writeLock_)
  // The running Write's bytes and the secret among them (under writeLock_).
  const std::uint8_t* writeStart_ = nullptr;
  int writeLength_ = 0;
  SecretRange writeSecret_;
  // Set by classes whose ReadPort waits (bounded by readInterval) for the
  // device itself, so that bytes are taken the moment they arrive and the
  // thread needs no extra pause between iterations.
  bool readWaitsInDevice = false;

  std::timed_mutex queueLock;  // guards parser_ and every queue inside it (BoundedLock)
  std::unique_ptr<CTRVParser> parser_;

  std::mutex arrivalLock_;           // guards arrivals_
  std::condition_variable arrival_;  // signalled after each block filed
  std::uint64_t arrivals_ = 0;       // blocks filed so far

 private:
  void CreateParser(int mode);
  // Takes writeLock_ into turn, waiting at most until the deadline; false
  // when that passes or the port closes first.
  bool WaitForWriteTurn(std::unique_lock<std::timed_mutex>& turn, const platform::Deadline& until);
};
