#pragma once

// When a USB port's printer counts as there, and what the port does when it
// goes and comes, apart from the device: the port observes (the hot-plug
// observer's notice, a read's or write's result, a reopen's result), asks,
// and acts. The port never polls the printer; nothing here does I/O.
//
// States: closed; open and present (on-line); open and absent (off-line, no
// descriptor; reads pause, writes fail). The observer moves an open port
// between present and absent; a read or write that finds the descriptor
// stale replaces it once.
//
// Every call is a pure function of what it is given: any thread may call it.
class UsbLinkRules {
 public:
  // The connection status codes of the port interface.
  static constexpr int kOnline = 2001;
  static constexpr int kOffline = 2003;

  // What the observer's notice asks for.
  enum class Notice {
    Ignore,     // the port already has that status
    Unplugged,  // off-line; an open port closes its descriptor
    PluggedIn,  // on-line once an open port has reopened (a failed reopen stays off-line)
  };
  [[nodiscard]] static Notice OnNotice(bool connected, int status);

  // A read is made only by an open, on-line port with a descriptor that is
  // not closing; otherwise the pass pauses.
  [[nodiscard]] static bool MayRead(bool open, int status, bool terminating, bool deviceOpen);

  // What a device call met.
  enum class Io {
    Ok,         // done (a count, possibly 0)
    TimedOut,   // the write's time limit passed
    Stale,      // the descriptor is gone (unplugged, hung up)
    Cancelled,  // the descriptor was closed under the call (the observer, or a close)
    Failed,     // any other failure
  };

  enum class AfterRead {
    Bytes,           // hand the bytes on
    Nothing,         // nothing came in the wait
    Cancelled,       // the wait ended because the port is closing
    Pause,           // the device failed: pause before the next pass
    ReopenAndPause,  // the descriptor is stale: replace it once, then pause
  };
  [[nodiscard]] static AfterRead AfterReading(int count, Io io, bool terminating);

  enum class AfterWrite {
    Done,         // the count written
    TimedOut,     // -1, and no pause after the write
    FailClosing,  // -1: the port is closing
    Reopen,       // -1: the descriptor is stale; close and open once
    FailStale,    // -1: stale, and no reopen without overlapped I/O
    Failed,       // -1
  };
  [[nodiscard]] static AfterWrite AfterWriting(int written, Io io, bool closing, bool overlapped);

  // The status after a write's reopen; listeners hear only of a change.
  [[nodiscard]] static int StatusAfterReopen(bool reopened) { return reopened ? kOnline : kOffline; }
};
