#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A virtual Trovane printer. It answers over a pseudo-terminal and/or over
// TCP on a loopback address, from its own thread, and can misbehave on
// request. Written from the printer's protocol tables, independent of the
// product's command builders.
namespace printersim {

struct Faults {
  bool silent = false;                 // read everything, answer nothing
  int replyDelayMs = 0;                // wait before each reply
  bool splitReplies = false;           // send replies one byte at a time
  int splitGapMs = 2;                  // pause between the bytes of a split reply
  bool strayByteBeforeReply = false;   // one byte (strayByte) before each reply
  std::uint8_t strayByte = 0x00;
  long closeAfterBytes = -1;           // drop the link after this many received bytes (-1: never)
  bool gateway = false;                // answer the connect-mode query as a gateway device
  bool statisticsUnanswered = false;   // ignore the three statistics queries
};

struct Options {
  std::string model = "MX-Elm";        // any of the nine model names, or a foreign text
  std::string firmware;                // "" = a default that fits the model
  std::string maker = "TROVANE";
  Faults faults;
  std::string captureFile;             // raw bytes that are no command (file transfers); "" = memory only
  std::string commandLogFile;          // one line per recognised command; "" = memory only
  std::string stateFile;               // loaded at start when it exists, saved by SaveState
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
  // Every received byte that was no command.
  std::vector<std::uint8_t> Captured() const;
  // Every byte received so far, in order (commands included).
  std::vector<std::uint8_t> Received() const;
  void ClearReceived();

  bool SaveState(const std::string& path) const;
  bool LoadState(const std::string& path);

  struct Impl;
 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace printersim
