#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CommandMatcher.h"
#include "PrinterState.h"

namespace printersim {

// What one command did: its command-log line and the bytes to answer.
struct Outcome {
  std::string logLine;
  std::vector<std::uint8_t> reply;
  bool connectModeQuery = false;  // GS I 04: the transport decides the answer
  bool statisticQuery = false;
  bool nvChanged = false;
  bool readerModeQuery = false;  // ESC M I: a fault may answer in its place
};

// The printer's behaviour: executes one complete command against the state.
// Not thread-safe; the simulator calls it under its lock.
class PrinterEngine {
 public:
  std::string model = "MX-Elm";
  std::string firmware;  // as reported
  std::string maker = "TROVANE";
  PrinterState state;
  int stuckSwitch = -1;  // writes to this memory switch change nothing (Faults::stuckSwitch)

  Outcome Execute(CommandKind kind, const std::uint8_t* p, size_t n);
  // After a key code block marked "more follow", the host's acknowledgement
  // (06) asks for the next block; anything else ends the list.
  bool KeyCodeListPending() const { return listNext_ > 0; }
  Outcome NextKeyCodeBlock();
  void EndKeyCodeList() { listNext_ = 0; }

 private:
  Outcome Identify(const std::uint8_t* p);
  Outcome UserSetup(const std::uint8_t* p, size_t n);
  Outcome NvGraphics(const std::uint8_t* p, size_t n);
  Outcome NvDefine(const std::uint8_t* p, size_t n);
  Outcome TrackCodes(const std::uint8_t* p, size_t n);
  Outcome TrackSetting(const std::uint8_t* p, size_t n);
  Outcome Statistic(const std::uint8_t* p, size_t n);
  Outcome BluetoothRead(const std::uint8_t* p);
  Outcome BluetoothWrite(const std::uint8_t* p, size_t n);
  void StoreImage(NvImage image);
  // One key code block: 37 72, 41 when more follow (else 40), up to 40
  // codes from the image at first, 00.
  Outcome KeyCodeBlock(size_t first, const std::string& logLine);

  size_t listNext_ = 0;  // first image of the next key code block; 0: none pending
};

// Printable ASCII stays as it is; other bytes become \xHH.
std::string Printable(const std::uint8_t* p, size_t n);
std::string Printable(const std::string& s);
// Bytes as upper-case hex pairs separated by blanks.
std::string HexBytes(const std::uint8_t* p, size_t n);

}  // namespace printersim
