#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A virtual Trovane printer. It answers over a pseudo-terminal and/or over
// TCP on a loopback address, from its own thread, and can misbehave on
// request. Written from the printer's protocol tables, independent of the
// product's command builders. Every call below may be made from any thread
// while the simulator serves; the log and byte records are copies.
namespace printersim {

struct Faults {
  bool silent = false;                // read everything, answer nothing
  int replyDelayMs = 0;               // wait before each reply
  bool splitReplies = false;          // send replies one byte at a time
  int splitGapMs = 2;                 // pause between the bytes of a split reply
  bool strayByteBeforeReply = false;  // one byte (strayByte) before each reply
  std::uint8_t strayByte = 0x00;
  long closeAfterBytes = -1;                  // drop the link after this many received bytes (-1: never)
  long stallAfterBytes = -1;                  // stop reading the link once this many bytes came (-1: never):
                                              // a printer that no longer takes data
  bool gateway = false;                       // answer the connect-mode query as a gateway device
  bool statisticsUnanswered = false;          // leave every statistics query unanswered
  bool nextKeyBlockIgnored = false;           // after a key code block marked "more follow", take the
                                              // request for the next (06) as data: that block never comes
  bool gatewayFrames = true;                  // with gateway: once the query was answered on a link,
                                              // wrap later replies there in gateway packets for device 0
  std::vector<std::uint8_t> readerModeReply;  // sent instead of the reader-mode reply (empty: the
                                              // normal 37 80 mode 00); a reader of another kind
  int stuckSwitch = -1;                       // a memory switch whose writes are taken and logged but
                                              // change nothing (-1: none): a printer that keeps an old value
};

struct Options {
  std::string model = "MX-Elm";  // any of the nine model names, or a foreign text
  std::string firmware;          // "" = a default that fits the model
  std::string maker = "TROVANE";
  Faults faults;
  std::string captureFile;     // raw bytes that are no command (file transfers); "" = memory only
  std::string commandLogFile;  // one line per recognised command; "" = memory only
  std::string stateFile;       // loaded at start when it exists, saved by SaveState
  std::string pbmDir;          // "" = none; else each defined NV image is written there as PBM
  std::string comLinkDir;      // "" = none; else <dir>/com<comLinkNumber> -> pty slave
  int comLinkNumber = 0;
  bool takeNullProbes = true;   // a lone 00 byte on TCP is a link probe: counted, not
                                // recorded in Received() or Captured()
  bool recordBytes = true;      // false: Received() and Captured() stay empty (long
                                // throughput runs); the capture file is still written
  int partialTimeoutMs = 2000;  // an unfinished command still unfinished after this long
                                // without new bytes counts as data
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens a pseudo-terminal and answers on it; returns the slave path ("" on failure).
  std::string StartPty();
  // Listens on addr:port (0 picks a free port) and answers each connection;
  // returns the bound port, -1 on failure.
  int StartTcp(int port = 0, const std::string& addr = "127.0.0.1");
  void Stop();

  // Closes the current link at once (TCP: the connection; pty: the master
  // is closed and reopened under a new slave path, returned).
  std::string DropLink();
  void SetFaults(const Faults& faults);
  void SetModel(const std::string& model);

  // One line per recognised command, in order.
  std::vector<std::string> CommandLog() const;
  void ClearCommandLog();
  // Every received byte that was no command. Bytes of an unfinished command
  // join it after partialTimeoutMs without new bytes.
  std::vector<std::uint8_t> Captured() const;
  // Every byte received so far, in order (commands included).
  std::vector<std::uint8_t> Received() const;
  void ClearReceived();  // also clears Captured()

  bool SaveState(const std::string& path) const;
  bool LoadState(const std::string& path);

  // Additions for tests and the command-line program.
  std::string PtyPath() const;  // current slave path, "" without a pty
  int TcpPort() const;          // bound port, -1 without TCP
  void SetFirmware(const std::string& firmware);
  void SetMaker(const std::string& maker);
  std::string StateJson() const;  // the state as SaveState writes it
  std::vector<std::string> NvKeyCodes() const;
  // Writes every NV image as <key>.pbm (key bytes that are not letters or
  // digits make the name key_<hex>.pbm); false when a file failed.
  bool WritePbm(const std::string& dir) const;
  // Wait (bounded) until a command-log line contains `text` / until `count`
  // bytes have been received and run through the parser (counted since the
  // last ClearReceived). True when it happened in time.
  bool WaitForCommand(const std::string& text, int timeoutMs) const;
  bool WaitForReceived(std::size_t count, int timeoutMs) const;
  // Replies sent so far, and the steady-clock time (ns) the last one was written.
  std::uint64_t ReplyCount() const;
  std::int64_t LastReplySteadyNs() const;
  // Bytes received and parsed since the last ClearReceived (kept also
  // without recordBytes).
  std::size_t ReceivedCount() const;
  // Writes bytes unasked to every open link at once (an automatic status
  // block, a gateway packet, noise); returns the number of links written.
  int SendUnsolicited(const std::vector<std::uint8_t>& bytes);
  // A gateway packet: "TRV", the device, a big-endian length, the payload.
  // For device 0 the length leaves out the payload's first (command) byte.
  static std::vector<std::uint8_t> GatewayPacket(std::uint8_t device, const std::vector<std::uint8_t>& payload);
  // Lone zero bytes taken as link probes on TCP (see Options::takeNullProbes).
  std::uint64_t NullProbeCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace printersim
