#include "NetLinkRules.h"

#include <algorithm>

void NetLinkRules::Opened() {
  lastGoodPingMs_ = 0;
  lastDataMs_ = 0;
  probes_.Reset();
  failedPings_ = 0;
}

void NetLinkRules::BytesReceived(std::uint64_t nowMs) {
  lastDataMs_ = nowMs;
}

bool NetLinkRules::ConnectionShowsLife(std::uint64_t nowMs, int heardMs) const {
  if (heardMs == kNoConnection) return false;
  // Where the system does not tell, the bytes received are the only sign.
  if (heardMs < 0 && lastDataMs_ != 0) {
    heardMs = static_cast<int>(std::min<std::int64_t>(Elapsed(nowMs, lastDataMs_), 1 << 30));
  }
  return heardMs >= 0 && heardMs <= kLifeWindowMs;
}

NetLinkRules::Liveness NetLinkRules::NextPing(std::uint64_t nowMs, int heardMs) const {
  if (lastGoodPingMs_ != 0 && Elapsed(nowMs, lastGoodPingMs_) < options_.pingIntervalMs) return Liveness::Keep;
  // Many networks and printers drop ICMP. A printer that answers on its
  // connection is there, whatever a ping says: no ping is needed then, and
  // none can take it off-line.
  if (ConnectionShowsLife(nowMs, heardMs)) return Liveness::Alive;
  return Liveness::Ping;
}

NetLinkRules::Liveness NetLinkRules::AfterEcho(std::uint64_t nowMs, Echo echo, int roundTripMs, int heardMs) {
  switch (echo) {
    case Echo::Cancelled:
      return Liveness::Stop;
    case Echo::Interrupted:
      // Bytes (or an end) to read: the pass takes them now and the next one
      // decides again.
      return Liveness::Alive;
    case Echo::Unavailable:
      // No ICMP on this system: the connection checks decide alone.
      lastGoodPingMs_ = nowMs;
      return Liveness::Alive;
    case Echo::Answered:
      if (roundTripMs <= options_.pingReplyLimitMs) {
        lastGoodPingMs_ = nowMs;
        return Liveness::Alive;
      }
      break;
    case Echo::Unanswered:
      break;
  }
  if (++failedPings_ < options_.pingAttempts) return Liveness::Again;
  // The connection may have shown life while the pings went unanswered.
  return ConnectionShowsLife(nowMs, heardMs) ? Liveness::AliveDespitePings : Liveness::Dead;
}

NetLinkRules::Pass NetLinkRules::NextPass(bool alive, bool reconnectPending) {
  if (!alive) return Pass::GoOffline;
  if (reconnectPending) return Pass::Reconnect;
  return Pass::Go;
}

NetLinkRules::Connect NetLinkRules::AfterConnect(bool connected, bool online) {
  if (connected) return Connect::Settle;
  // The printer answers pings but takes no connection: that is off-line
  // too, not a printer still reported on-line.
  return online ? Connect::RetryLaterAndOffline : Connect::RetryLater;
}

NetLinkRules::Settled NetLinkRules::AfterSettle(bool peerClosed, bool pingCheck) {
  if (peerClosed) return Settled::StayPending;
  return pingCheck ? Settled::BackOnline : Settled::BackOnlineAndAlive;
}

NetLinkRules::Read NetLinkRules::BeforeRead(bool peerClosed, bool open, bool alive, bool terminating) {
  if (peerClosed) return Read::ReconnectNextPass;
  if (!open || !alive || terminating) return Read::Pause;
  return Read::Wait;
}

int NetLinkRules::ReadWaitMs(int readTimeoutMs) const {
  return std::max(readTimeoutMs, options_.probeIntervalMs);
}

bool NetLinkRules::ProbeDue(std::uint64_t nowMs, const ProbeView& view) {
  // The probe goes out only on an idle link: never while a transfer is
  // under way, including the gaps between the pieces a caller writes one
  // after another (bytes written within the probe interval).
  return probes_.TakeSlot(nowMs, view.writing, view.lastWriteMs) && view.open && view.alive && view.enabled;
}
