#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "nvimage/GuardedWrite.h"

namespace {

// A link played by the test: each call takes the given number of bytes
// (-1: refuses at once); a call that takes nothing waits its whole time-out,
// as a port waiting for room does.
struct PlayedLink {
  std::vector<int> takes;  // per call; the last repeats
  std::size_t calls = 0;
  int operator()(const std::uint8_t*, int n, int timeoutMs) {
    const int take = takes[std::min(calls++, takes.size() - 1)];
    if (take == 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return take < 0 ? -1 : std::min(take, n);
  }
};

TEST(GuardedWrite, EndsByWhatTheLinkDoes) {
  const struct {
    const char* name;
    std::vector<int> takes;
    GuardedWrite::End end;
    int taken;
  } cases[] = {
      {"taken at once", {100}, GuardedWrite::End::Taken, 100},
      {"slow but moving", {30, 0, 30, 0, 40}, GuardedWrite::End::Taken, 100},
      {"stops taking", {60, 0}, GuardedWrite::End::Stalled, 60},
      {"refused", {20, -1}, GuardedWrite::End::Failed, 20},
  };
  const std::vector<std::uint8_t> bytes(100, 0x41);
  for (const auto& c : cases) {
    PlayedLink link{c.takes};
    GuardedWrite guard;
    guard.write = [&link](const std::uint8_t* p, int n, int ms) { return link(p, n, ms); };
    guard.sliceMs = 20;
    guard.stallMs = 100;
    int taken = -1;
    EXPECT_EQ(guard.Write(bytes.data(), 100, &taken), c.end) << c.name;
    EXPECT_EQ(taken, c.taken) << c.name;
  }
}

// A stop raised by another thread ends a stalled write long before its
// stall limit would.
TEST(GuardedWrite, StopEndsAStalledWrite) {
  PlayedLink link{{10, 0}};
  std::atomic<bool> stop{false};
  GuardedWrite guard;
  guard.write = [&link](const std::uint8_t* p, int n, int ms) { return link(p, n, ms); };
  guard.stop = &stop;
  guard.sliceMs = 20;
  guard.stallMs = 600000;  // ten minutes: only the stop can end it here
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  const std::vector<std::uint8_t> bytes(50, 0x41);
  int taken = -1;
  EXPECT_EQ(guard.Write(bytes.data(), 50, &taken), GuardedWrite::End::Stopped);
  stopper.join();
  EXPECT_EQ(taken, 10);
}

}  // namespace
