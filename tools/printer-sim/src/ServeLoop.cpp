// The serving thread: waits on every link, the listener and a wake pipe,
// hands bytes to the exchange and turns stale unfinished commands into data.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "SimulatorImpl.h"

namespace printersim {

// One byte on the pipe makes the poll in Serve return early. The write is non-blocking, so a full
// pipe drops the byte, and the bytes already queued still wake the loop.
void Simulator::Impl::Wake() {
  if (wake[1] >= 0) {
    std::uint8_t b = 1;
    [[maybe_unused]] ssize_t r = ::write(wake[1], &b, 1);
  }
}

// The pipe is created only when no thread is running, before the thread that polls it starts.
void Simulator::Impl::EnsureThread() {
  if (running) return;
  if (::pipe(wake) == 0) {
    SetNonBlocking(wake[0]);
    SetNonBlocking(wake[1]);
  }
  stop = false;
  running = true;
  thread = std::thread([this] { Serve(); });
}

// Sleeps in slices of at most 10 ms so that Stop is seen quickly; true when the whole time passed,
// false when stop was set first.
bool Simulator::Impl::SleepBounded(int ms) const {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!stop) {
    auto now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
  }
  return false;
}

void Simulator::Impl::Serve() {
  // Negative owners tag the special descriptors; any other owner is an index into tcpLinks.
  enum : int { kWake = -1, kListen = -2, kPty = -3 };
  while (!stop) {
    std::vector<pollfd> fds;
    std::vector<int> owner;
    std::uint64_t gen;
    // The 200 ms cap makes the loop recheck stop and partial-command deadlines even without
    // traffic.
    int timeout = 200;
    {
      std::lock_guard<std::mutex> lock(io);
      // If a link is opened, closed or removed while poll waits, generation changes and these
      // revents, which index the old lists, are ignored.
      gen = generation;
      fds.push_back({wake[0], POLLIN, 0});
      owner.push_back(kWake);
      if (listenFd >= 0) {
        fds.push_back({listenFd, POLLIN, 0});
        owner.push_back(kListen);
      }
      auto now = Clock::now();
      auto consider = [&](const Link& l) {
        if (l.pending.empty()) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        l.lastByte + std::chrono::milliseconds(options.partialTimeoutMs) - now)
                        .count();
        // Shortens the wait to the moment a pending partial command expires, plus 1 ms so the
        // deadline has surely passed: with partialTimeoutMs 50 and the last byte 20 ms ago, left
        // is 30 and timeout 31; an expired one gives 0.
        timeout = std::clamp(static_cast<int>(left) + 1, 0, timeout);
      };
      // A stalled link is read again only once the faults were set anew.
      const std::uint64_t epoch = faultEpoch.load();
      auto reading = [epoch](Link& l) {
        if (l.stalled && l.faultEpoch != epoch) l.stalled = false;
        return !l.stalled;
      };
      if (ptyLink.fd >= 0 && reading(ptyLink)) {
        fds.push_back({ptyLink.fd, POLLIN, 0});
        owner.push_back(kPty);
        consider(ptyLink);
      }
      for (size_t i = 0; i < tcpLinks.size(); ++i) {
        if (tcpLinks[i].fd < 0 || !reading(tcpLinks[i])) continue;
        fds.push_back({tcpLinks[i].fd, POLLIN, 0});
        owner.push_back(static_cast<int>(i));
        consider(tcpLinks[i]);
      }
    }
    // poll runs without io held, so API calls can take the lock meanwhile.
    int r = ::poll(fds.data(), fds.size(), timeout);
    if (stop) break;
    // A real poll error is followed by a short sleep so the loop does not spin.
    if (r < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::uint8_t drain[64];
    // Empties the wake pipe so the next poll blocks again.
    while (::read(wake[0], drain, sizeof drain) > 0) {
    }
    std::lock_guard<std::mutex> lock(io);
    if (gen == generation && r > 0) {
      // gen is rechecked each step because accepting or reading can change generation and
      // invalidate the indices in owner.
      for (size_t i = 0; i < fds.size() && gen == generation; ++i) {
        if (fds[i].revents == 0 || owner[i] == kWake) continue;
        if (owner[i] == kListen) {
          AcceptPending();
        } else if (owner[i] == kPty) {
          if (fds[i].revents & (POLLIN | POLLERR)) ReadLink(ptyLink);
          // A hang-up on the pty would make poll return at once, so the short sleep keeps the loop
          // from spinning.
          if (fds[i].revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
          ReadLink(tcpLinks[static_cast<size_t>(owner[i])]);
        }
      }
    }
    // Unfinished commands that stayed unfinished too long are data.
    auto now = Clock::now();
    auto flush = [&](Link& l) {
      // lastByte is reset after the flush so the same link is not flushed again on every pass.
      if (l.fd >= 0 && !l.pending.empty() && now - l.lastByte >= std::chrono::milliseconds(options.partialTimeoutMs)) {
        Process(l, true);
        l.lastByte = now;
      }
    };
    flush(ptyLink);
    for (Link& l : tcpLinks) flush(l);
    size_t before = tcpLinks.size();
    // Links closed while reading are dropped here, and the generation bump makes the next pass
    // rebuild its poll set.
    tcpLinks.erase(std::remove_if(tcpLinks.begin(), tcpLinks.end(), [](const Link& l) { return l.fd < 0; }),
                   tcpLinks.end());
    if (tcpLinks.size() != before) ++generation;
  }
}

}  // namespace printersim
