#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cli/src/Fleet.h"

namespace {

// Counts the jobs in flight; a job can wait (bounded) until `wanted` jobs
// are in flight together.
class InFlight {
 public:
  void Enter() {
    std::lock_guard<std::mutex> hold(lock_);
    ++now_;
    most_ = std::max(most_, now_);
    changed_.notify_all();
  }
  bool WaitFor(int wanted) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return most_ >= wanted; });
  }
  void Leave() {
    std::lock_guard<std::mutex> hold(lock_);
    --now_;
  }
  int Most() {
    std::lock_guard<std::mutex> hold(lock_);
    return most_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int now_ = 0;
  int most_ = 0;
};

}  // namespace

// A printer that waits out its time-out holds its own worker only: with as
// many workers as printers every job is under way at the same time, so the
// run lasts as long as the slowest printer, not the sum of all.
TEST(RunFleet, RunsEveryJobAtOnceWhenWorkersSuffice) {
  InFlight inFlight;
  std::vector<int> seen;
  std::atomic<int> reachedAll{0};
  cli::RunFleet(
      5, 8,
      [&](int) {
        inFlight.Enter();
        if (inFlight.WaitFor(5)) ++reachedAll;
        inFlight.Leave();
      },
      [&](int i) { seen.push_back(i); });
  EXPECT_EQ(reachedAll.load(), 5);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunFleet, NeverRunsMoreJobsThanWorkers) {
  struct Case {
    int count;
    int workers;
    int most;
  };
  for (const Case c : {Case{7, 2, 2}, Case{3, 1, 1}, Case{4, 0, 1}, Case{0, 8, 0}}) {
    InFlight inFlight;
    int done = 0;
    cli::RunFleet(
        c.count, c.workers,
        [&](int) {
          inFlight.Enter();
          // Give the other workers the chance to join in.
          static_cast<void>(inFlight.WaitFor(c.workers));
          inFlight.Leave();
        },
        [&](int) { ++done; });
    EXPECT_EQ(done, c.count) << c.count << " jobs, " << c.workers << " workers";
    EXPECT_EQ(inFlight.Most(), c.most) << c.count << " jobs, " << c.workers << " workers";
  }
}

// A child's last line says whether it changed anything; output without that
// line, or with it anywhere but at the end of a line of its own, is left as it is.
TEST(FleetChangedMark, IsTakenOnlyFromTheEnd) {
  struct Case {
    std::string output;
    bool taken;
    bool changed;
    std::string left;
  };
  const Case cases[] = {
      {"changed\n" + cli::ChangedMark(true), true, true, "changed\n"},
      {cli::ChangedMark(false), true, false, ""},
      {"velmara-cli: no reply\n", false, false, "velmara-cli: no reply\n"},
      {"text" + cli::ChangedMark(true), false, false, "text" + cli::ChangedMark(true)},
      {cli::ChangedMark(true) + "more\n", false, false, cli::ChangedMark(true) + "more\n"},
  };
  for (const Case& c : cases) {
    std::string output = c.output;
    bool changed = false;
    EXPECT_EQ(cli::TakeChangedMark(output, changed), c.taken) << c.output;
    EXPECT_EQ(changed, c.changed) << c.output;
    EXPECT_EQ(output, c.left) << c.output;
  }
}
