#pragma once
#include <cstdint>

// When a serial or Bluetooth port's printer counts as on-line, and what the
// read thread does when the line comes and goes, apart from the device: the
// port observes (the modem lines or the XOFF state, a hang-up, whether the
// device is open, a reopen's result), asks, and acts. Nothing here does I/O
// or reads a clock; times are given in milliseconds of one monotonic clock.
//
// States: closed; open on-line (2001); open off-line (2003); for Bluetooth
// ports and ttys that hung up, closed awaiting reopen (the read thread
// retries every pass, pausing kReopenPauseMs after each failed attempt).
//
// Threading: the read thread alone uses it (and OpenPort before the thread
// starts).
class ComLinkRules {
 public:
  // Pause after a pass that found no device to read (a reopen that failed).
  static constexpr int kReopenPauseMs = 2000;
  // Pause after a successful reopen, before the line is looked at.
  static constexpr int kReopenSettleMs = 1000;
  // A Bluetooth link takes a moment to raise its lines: the open looks
  // again every kLineCheckStepMs for up to kBluetoothLineCheckMs.
  static constexpr int kLineCheckStepMs = 100;
  static constexpr int kBluetoothLineCheckMs = 5000;
  // Longest wait for input where the line state needs no watching (no modem
  // lines, or a flow control that does not look at them): data, a hang-up
  // and a close each end the wait at once.
  static constexpr int kQuietWaitMs = 1000;

  enum class Flow { Hardware, XonXoff, None };

  // What the port saw of the line.
  struct Line {
    bool hungUp = false;     // the tty hung up: never back on this descriptor
    bool linesRead = false;  // the modem lines could be read (hardware flow only)
    bool present = false;    // the device has modem lines at all (a pseudo-terminal has none)
    bool cts = false;
    bool dsr = false;
  };

  // True when the printer counts as on-line. Hardware flow control: the
  // required lines are up (a device without modem lines counts as up).
  // XON/XOFF: the driver holds output after XOFF by itself but does not say
  // so; the line counts as up. No flow control: always up. A hang-up is
  // off-line whatever the flow control.
  [[nodiscard]] static bool LineUp(Flow flow, bool requireCts, bool requireDsr, const Line& line);

  // A change of the line state the port logs and tells its listeners about.
  enum class Change { None, WentOffline, CameOnline };
  // The line state of this pass; only a change from the last pass is
  // reported (the first pass after the port was made reports on-line).
  [[nodiscard]] Change Observe(bool online);

  // After the line check.
  enum class AfterLine {
    Stop,               // the port is closed and no reopen waits: nothing to read
    Read,               // read (an off-line serial port goes on reading)
    CloseAndReopen,     // close the device, reopen later; the port stays open, off-line
    CloseAsClosedPort,  // as CloseAndReopen, and the port counts as closed (Bluetooth)
  };
  [[nodiscard]] static AfterLine AfterLineCheck(bool online, bool bluetooth, bool hungUp, bool open,
                                                bool reopenPending);

  // How long a read waits for input: the line is looked at every
  // readInterval only where it can change without waking the wait (modem
  // lines under hardware flow control); without the read thread, not at all.
  [[nodiscard]] static int ReadWaitMs(bool useReadThread, Flow flow, bool linesPresent, int readIntervalMs);

  // The open's wait for the lines: true while a Bluetooth port goes on
  // looking (a serial port looks once).
  [[nodiscard]] static bool KeepWaitingForLines(bool bluetooth, std::uint64_t startMs, std::uint64_t nowMs);

 private:
  enum class Status { Initial, Online, Offline };
  Status last_ = Status::Initial;
};
