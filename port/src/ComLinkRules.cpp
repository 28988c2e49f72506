#include "ComLinkRules.h"

bool ComLinkRules::LineUp(Flow flow, bool requireCts, bool requireDsr, const Line& line) {
  if (line.hungUp) return false;
  if (flow != Flow::Hardware) return true;
  if (!line.linesRead) return false;
  if (!line.present) return true;
  if (requireCts && !line.cts) return false;
  if (requireDsr && !line.dsr) return false;
  return true;
}

ComLinkRules::Change ComLinkRules::Observe(bool online) {
  const Status now = online ? Status::Online : Status::Offline;
  const Status before = last_;
  last_ = now;
  if (now == before) return Change::None;
  return online ? Change::CameOnline : Change::WentOffline;
}

ComLinkRules::AfterLine ComLinkRules::AfterLineCheck(bool online, bool bluetooth, bool hungUp, bool open,
                                                     bool reopenPending) {
  if (!open && !reopenPending) return AfterLine::Stop;
  // A Bluetooth link that dropped, or a tty that hung up, is closed and
  // reopened by a later pass once the same device is back. A serial port
  // whose lines are down stays open and off-line.
  if (!online && bluetooth) return AfterLine::CloseAsClosedPort;
  if (!online && hungUp) return AfterLine::CloseAndReopen;
  return AfterLine::Read;
}

int ComLinkRules::ReadWaitMs(bool useReadThread, Flow flow, bool linesPresent, int readIntervalMs) {
  if (!useReadThread) return 0;
  return flow == Flow::Hardware && linesPresent ? readIntervalMs : kQuietWaitMs;
}

bool ComLinkRules::KeepWaitingForLines(bool bluetooth, std::uint64_t startMs, std::uint64_t nowMs) {
  return bluetooth && nowMs - startMs < static_cast<std::uint64_t>(kBluetoothLineCheckMs);
}
