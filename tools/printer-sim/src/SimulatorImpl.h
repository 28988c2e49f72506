#pragma once
// The simulator's inside, shared by the files that hold its parts. Not part
// of the simulator's API.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PrinterEngine.h"
#include "printersim/Simulator.h"

namespace printersim {

using Clock = std::chrono::steady_clock;

// One connection the printer answers on: the pty master or one TCP client.
struct Link {
  int fd = -1;
  bool pty = false;
  std::vector<std::uint8_t> pending;  // bytes not yet taken as command or data
  Clock::time_point lastByte;
  long received = 0;     // bytes counted against closeAfterBytes and stallAfterBytes
  bool stalled = false;  // stallAfterBytes reached: the link is no longer read
  std::uint64_t faultEpoch = 0;
  bool gatewayMode = false;  // the connect-mode query was answered as a gateway
  bool closed = false;
};

struct Simulator::Impl {
  Options options;
  bool firmwareGiven = false;

  // Printer state, faults and the records the tests read.
  mutable std::mutex m;
  mutable std::condition_variable changed;
  PrinterEngine engine;
  Faults faults;
  std::vector<std::string> log;
  std::vector<std::uint8_t> received;
  std::size_t fed = 0;  // received bytes that have been through the parser
  std::vector<std::uint8_t> captured;
  std::uint64_t replies = 0;
  std::uint64_t nullProbes = 0;
  std::int64_t lastReplyNs = 0;
  std::FILE* captureFile = nullptr;
  std::FILE* logFile = nullptr;
  std::set<std::string> pbmWritten;
  std::atomic<std::uint64_t> faultEpoch{0};  // bumped by SetFaults

  // Transports; changed only under `io`. The serving thread holds `io`
  // while it handles bytes, never while it waits in poll.
  mutable std::mutex io;
  Link ptyLink;
  int ptyHeldSlave = -1;  // keeps the slave open so the master never sees a hang-up
  std::string ptyPath;
  std::string comLink;
  int listenFd = -1;
  int tcpPort = -1;
  std::vector<Link> tcpLinks;
  std::uint64_t generation = 0;

  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stop{false};
  bool running = false;

  explicit Impl(Options o);
  ~Impl();

  // The serving thread (ServeLoop.cpp).
  void EnsureThread();
  void Wake();
  void Serve();
  bool SleepBounded(int ms) const;

  // Reading and writing a link, pty or TCP (LinkIo.cpp).
  void ReadLink(Link& link);
  bool WriteAll(Link& link, const std::uint8_t* p, size_t n);
  void DropLinkLocked(Link& link);

  // Received bytes to commands, data and answers (Exchange.cpp).
  void Feed(Link& link, const std::uint8_t* data, size_t n);
  void Process(Link& link, bool flushPartial);
  void Capture(const std::uint8_t* p, size_t n);
  void Answer(Link& link, const Outcome& outcome);

  // The pseudo-terminal and its COM link (PtyTransport.cpp); called with `io` held.
  bool OpenPty();
  void ClosePty();
  void UpdateComLink();
  void RemoveComLink();

  // The TCP listener (TcpTransport.cpp); called with `io` held.
  int Listen(int port, const std::string& addr);
  void AcceptPending();
  void CloseTcp();

  // The NV images as PBM files (PbmExport.cpp); called with `m` held.
  void WritePbmLocked();
};

// Small descriptor helpers (LinkIo.cpp).
void SetNonBlocking(int fd);
void CloseFd(int& fd);  // closes fd when open and sets it to -1

// PBM file of one NV image (PbmExport.cpp): its name in a folder (key bytes
// that are not letters or digits make the name key_<hex>.pbm), and writing it.
std::string PbmName(const NvImage& img);
bool WritePbmFile(const std::string& path, const NvImage& img);

}  // namespace printersim
