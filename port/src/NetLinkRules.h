#pragma once
#include <cstdint>

#include "port/ProbeSchedule.h"

// When the network port's printer counts as there, and what the read thread
// does about it: the rules of docs/network-port.md, apart from the socket.
// The port observes (bytes received, what the system says about the
// connection, an echo's outcome, a connect's result, a close from the
// printer, a write under way), asks, and acts on the answer; nothing here
// does I/O, sleeps or reads a clock. Every time is given by the caller in
// milliseconds of one monotonic clock (the port passes
// platform::TickCountMs(); tests pass fake time).
//
// The states it moves the port between: closed; open and alive (on-line);
// off-line with a reconnect pending; reconnecting. The flags that hold the
// state stay in the port (its caller's thread reads and changes them too);
// this object keeps only the read thread's memory of when things last
// happened.
//
// Threading: the read thread alone uses it (OpenPort resets it before the
// thread starts).
class NetLinkRules {
 public:
  // The printer shows life when it was heard within this time: an idle link
  // is probed every 500 ms and kept alive every second.
  static constexpr int kLifeWindowMs = 3000;
  // An off-line connection is closed and left alone this long before the
  // next connect.
  static constexpr int kCloseWaitMs = 2500;
  // Pause after a connect that failed.
  static constexpr int kRetryWaitMs = 1000;
  // A new connection is watched this long for a close from the printer
  // before the port counts as on-line again.
  static constexpr int kSettleMs = 300;
  // heardMs values: no connection at all; the system does not tell.
  static constexpr int kNoConnection = -2;
  static constexpr int kNotTold = -1;

  struct Options {
    int pingAttempts = 3;
    int pingReplyLimitMs = 800;  // a slower echo counts as unanswered
    int pingIntervalMs = 500;    // no new ping this soon after a good one
    int probeIntervalMs = 500;   // least time between two link probes
  };

  // What one echo request met.
  enum class Echo {
    Answered,     // a reply from the printer's address (round trip given)
    Unanswered,   // no reply in time, or one from elsewhere
    Interrupted,  // the printer sent something while the echo was awaited
    Unavailable,  // no ICMP socket can be opened on this system
    Cancelled,    // the port is closing
  };

  // The alive check's next step.
  enum class Liveness {
    Keep,               // a good ping is recent: the status stays as it is
    Ping,               // send an echo request and report it with AfterEcho
    Again,              // that echo failed, attempts are left: NextPing again
    Alive,              // the printer is there
    AliveDespitePings,  // every echo failed, but the connection shows life
    Dead,               // every echo failed and the connection is silent
    Stop,               // the wait was cancelled: the status stays as it is
  };

  // The pass's step once the alive check is done.
  enum class Pass {
    GoOffline,  // status off-line, reconnect pending, listeners told; pause
    Reconnect,  // close (when open), wait CloseWaitMs, connect again
    Go,         // look for a close from the printer, then read
  };

  // After a connect of the reconnect.
  enum class Connect {
    RetryLater,            // pause kRetryWaitMs, reconnect at the next pass
    RetryLaterAndOffline,  // as RetryLater, but the port still reads on-line: off-line first
    Settle,                // wait kSettleMs, then look for a close from the printer
  };

  // After the settling wait of a new connection.
  enum class Settled {
    StayPending,         // the printer closed it again: reconnect at the next pass
    BackOnline,          // status on-line, reconnect done, listeners told
    BackOnlineAndAlive,  // as BackOnline; without ping checks the port is alive again too
  };

  // Before the read.
  enum class Read {
    ReconnectNextPass,  // the printer closed the connection
    Pause,              // not open, not alive or closing: nothing to read
    Wait,               // wait up to ReadWaitMs for bytes, then receive
  };

  NetLinkRules() : NetLinkRules(Options{}) {}
  explicit NetLinkRules(const Options& options) : options_(options), probes_(options.probeIntervalMs) {}

  // A new connection: what happened on the last one is forgotten.
  void Opened();
  void SetOptions(const Options& options) {
    options_ = options;
    probes_.SetIntervalMs(options.probeIntervalMs);
  }

  // Bytes came from the printer at nowMs.
  void BytesReceived(std::uint64_t nowMs);
  // True when the printer was heard within kLifeWindowMs. heardMs is what
  // the system says (ms since the printer was last heard), kNotTold (the
  // last bytes received stand in), or kNoConnection.
  [[nodiscard]] bool ConnectionShowsLife(std::uint64_t nowMs, int heardMs) const;

  // The alive check of one pass: BeginAliveCheck, then NextPing; each Ping
  // is answered by AfterEcho, which may say Again (NextPing once more).
  void BeginAliveCheck() { failedPings_ = 0; }
  [[nodiscard]] Liveness NextPing(std::uint64_t nowMs, int heardMs) const;
  [[nodiscard]] Liveness AfterEcho(std::uint64_t nowMs, Echo echo, int roundTripMs, int heardMs);
  // Echoes failed in this check so far.
  int FailedPings() const { return failedPings_; }

  [[nodiscard]] static Pass NextPass(bool alive, bool reconnectPending);
  // How long the reconnect leaves a closed connection alone (nothing when
  // none was open).
  [[nodiscard]] static int CloseWaitMs(bool wasOpen) { return wasOpen ? kCloseWaitMs : 0; }
  [[nodiscard]] static Connect AfterConnect(bool connected, bool online);
  [[nodiscard]] static Settled AfterSettle(bool peerClosed, bool pingCheck);
  [[nodiscard]] static Read BeforeRead(bool peerClosed, bool open, bool alive, bool terminating);
  // The idle wait runs at least until the next probe may go out: bytes, a
  // close and ClosePort each end it early.
  [[nodiscard]] int ReadWaitMs(int readTimeoutMs) const;

  // Nothing came in the read: true when a link probe goes out now. A probe
  // slot is used up whenever no write is under way and the last probe and
  // the last bytes written are a probe interval old, whether or not the
  // probe can go out (open, alive, probes enabled).
  struct ProbeView {
    bool writing = false;           // a Write is running
    std::uint64_t lastWriteMs = 0;  // the last bytes handed to the socket (0: none)
    bool open = false;
    bool alive = false;
    bool enabled = false;  // useWriteNullByte
  };
  [[nodiscard]] bool ProbeDue(std::uint64_t nowMs, const ProbeView& view);
  // True when bytes written at lastWriteMs keep a probe back at nowMs.
  [[nodiscard]] bool WriteTooRecent(std::uint64_t nowMs, std::uint64_t lastWriteMs) const {
    return probes_.WriteTooRecent(nowMs, lastWriteMs);
  }

 private:
  static std::int64_t Elapsed(std::uint64_t nowMs, std::uint64_t sinceMs) {
    return static_cast<std::int64_t>(nowMs - sinceMs);
  }

  Options options_;
  std::uint64_t lastGoodPingMs_ = 0;  // 0: none on this connection
  std::uint64_t lastDataMs_ = 0;      // 0: nothing received yet
  ProbeSchedule probes_;
  int failedPings_ = 0;
};
