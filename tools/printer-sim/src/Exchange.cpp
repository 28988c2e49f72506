// Received bytes to commands, data and answers: the record of what came, the
// printer engine's outcome and the reply with the faults asked for.
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "CommandMatcher.h"
#include "SimulatorImpl.h"

namespace printersim {

namespace {

// Answer of a gateway device to the connect-mode query: "_", three
// identifying bytes, a flags byte with the gateway bit 10 (hex), NUL.
const std::vector<std::uint8_t> kGatewayAnswer = {0x5F, 0x48, 0x55, 0x42, 0x10, 0x00};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

void Simulator::Impl::Capture(const std::uint8_t* p, size_t n) {
  if (n == 0) return;
  std::lock_guard<std::mutex> lock(m);
  if (options.recordBytes) captured.insert(captured.end(), p, p + n);
  if (captureFile) {
    std::fwrite(p, 1, n, captureFile);
    std::fflush(captureFile);
  }
}

void Simulator::Impl::Answer(Link& link, const Outcome& outcome) {
  Faults f;
  {
    std::lock_guard<std::mutex> lock(m);
    f = faults;
  }
  if (f.silent) return;
  if (outcome.statisticQuery && f.statisticsUnanswered) return;
  std::vector<std::uint8_t> bytes;
  if (outcome.connectModeQuery) {
    if (!f.gateway) return;  // a plain printer does not answer this query
    bytes = kGatewayAnswer;
    link.gatewayMode = true;
  } else {
    if (outcome.reply.empty()) return;
    if (outcome.readerModeQuery && !f.readerModeReply.empty()) {
      bytes = f.readerModeReply;
    } else if (link.gatewayMode && f.gateway && f.gatewayFrames) {
      bytes = Simulator::GatewayPacket(0x00, outcome.reply);
    } else {
      bytes = outcome.reply;
    }
  }
  if (f.strayByteBeforeReply) bytes.insert(bytes.begin(), f.strayByte);
  if (f.replyDelayMs > 0 && !SleepBounded(f.replyDelayMs)) return;
  bool ok = true;
  if (f.splitReplies) {
    for (size_t i = 0; i < bytes.size() && ok; ++i) {
      if (i > 0 && f.splitGapMs > 0 && !SleepBounded(f.splitGapMs)) return;
      ok = WriteAll(link, &bytes[i], 1);
    }
  } else {
    ok = WriteAll(link, bytes.data(), bytes.size());
  }
  {
    std::lock_guard<std::mutex> lock(m);
    ++replies;
    lastReplyNs = NowNs();
  }
  if (!ok && !link.pty) {
    CloseFd(link.fd);
    link.closed = true;
  }
}

void Simulator::Impl::Process(Link& link, bool flushPartial) {
  std::vector<std::uint8_t>& buf = link.pending;
  size_t pos = 0;
  while (pos < buf.size() && link.fd >= 0) {
    Match mt = MatchCommand(buf.data() + pos, buf.size() - pos);
    bool nextBlock = false;
    {
      std::lock_guard<std::mutex> lock(m);
      if (engine.KeyCodeListPending()) {
        nextBlock = buf[pos] == 0x06 && !faults.nextKeyBlockIgnored;
        if (!nextBlock) engine.EndKeyCodeList();
      }
    }
    if (nextBlock) {
      mt.status = MatchStatus::Complete;
      mt.length = 1;
    }
    if (mt.status == MatchStatus::Complete) {
      Outcome outcome;
      {
        std::lock_guard<std::mutex> lock(m);
        engine.stuckSwitch = faults.stuckSwitch;
        outcome = nextBlock ? engine.NextKeyCodeBlock() : engine.Execute(mt.kind, buf.data() + pos, mt.length);
        log.push_back(outcome.logLine);
        if (logFile) {
          std::fprintf(logFile, "%s\n", outcome.logLine.c_str());
          std::fflush(logFile);
        }
        if (outcome.nvChanged) WritePbmLocked();
      }
      changed.notify_all();
      pos += mt.length;
      Answer(link, outcome);
      if (link.pty && link.fd < 0) return;
    } else if (mt.status == MatchStatus::None || flushPartial) {
      // Data up to the next byte that could start a command.
      size_t next = pos + 1;
      while (next < buf.size() && !IsLeadByte(buf[next])) ++next;
      Capture(buf.data() + pos, next - pos);
      pos = next;
      flushPartial = false;
    } else {
      break;
    }
  }
  buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(std::min(pos, buf.size())));
}

void Simulator::Impl::Feed(Link& link, const std::uint8_t* data, size_t n) {
  long limit;
  long stallLimit;
  {
    std::lock_guard<std::mutex> lock(m);
    limit = faults.closeAfterBytes;
    stallLimit = faults.stallAfterBytes;
  }
  // The limit counts from the start of the link or from the last SetFaults.
  std::uint64_t epoch = faultEpoch.load();
  if (link.faultEpoch != epoch) {
    link.faultEpoch = epoch;
    link.received = 0;
  }
  bool drop = false;
  if (limit >= 0 && link.received + static_cast<long>(n) >= limit) {
    n = static_cast<size_t>(std::max(0L, limit - link.received));
    drop = true;
  }
  link.received += static_cast<long>(n);
  if (stallLimit >= 0 && link.received >= stallLimit) link.stalled = true;
  link.lastByte = Clock::now();
  {
    std::lock_guard<std::mutex> lock(m);
    if (options.recordBytes) received.insert(received.end(), data, data + n);
  }
  changed.notify_all();
  link.pending.insert(link.pending.end(), data, data + n);
  Process(link, false);
  {
    std::lock_guard<std::mutex> lock(m);
    fed += n;
  }
  changed.notify_all();
  if (drop && link.fd >= 0) {
    // Replies already written stay readable, as they would over TCP: give
    // the other side a moment to take them before the pty goes away (the
    // kernel moves written bytes to the slave's queue a little later).
    if (link.pty) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; link.pty && i < 30 && !stop; ++i) {
      int queued = 0;
      if (ioctl(ptyHeldSlave, FIONREAD, &queued) != 0 || queued == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DropLinkLocked(link);
  }
}

}  // namespace printersim
