#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/XSingleton.h"
#include "foundation/XThread.h"

namespace {

class Counter : public XThread {
 public:
  ~Counter() override { StopThread(); }
  std::atomic<int> runs{0};

 protected:
  void RunOnce() override { ++runs; }
};

void WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(Thread, QuitCutsALongWaitShort) {
  Counter t;
  t.SetInterval(3600 * 1000);  // an hour between runs
  t.Start();
  WaitFor([&] { return t.runs > 0; });
  EXPECT_EQ(1, t.runs.load());
  // Join returns as soon as the stop event ends the wait; a hang here fails
  // the test through CTest's time-out.
  t.Quit();
  t.Join();
  EXPECT_EQ(XThread::Stopped, t.GetState());
  EXPECT_EQ(1, t.runs.load());
}

TEST(Thread, QuitOnASuspendedThreadEndsIt) {
  Counter t;
  t.SetInterval(1);
  t.Start();
  WaitFor([&] { return t.runs > 0; });
  t.Suspend();
  EXPECT_EQ(XThread::Suspended, t.GetState());
  t.Quit();
  t.Join();
  EXPECT_EQ(XThread::Stopped, t.GetState());
}

TEST(Thread, SuspendPausesBetweenUnitsAndResumeContinues) {
  Counter t;
  t.SetInterval(1);
  t.Start();
  WaitFor([&] { return t.runs > 2; });
  t.Suspend();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let a unit in progress finish
  int frozen = t.runs.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(frozen, t.runs.load());
  t.Resume();
  WaitFor([&] { return t.runs > frozen; });
  EXPECT_GT(t.runs.load(), frozen);
}

TEST(Thread, JoinWithoutThreadAndRestartAfterStop) {
  Counter t;
  t.Join();  // never started: returns at once
  t.StopThread();
  EXPECT_EQ(XThread::Stopped, t.GetState());
  t.SetInterval(1);
  t.Start();
  WaitFor([&] { return t.runs > 0; });
  t.StopThread();
  t.StopThread();  // already ended: nothing to stop
  EXPECT_EQ(XThread::Stopped, t.GetState());
  int after = t.runs.load();
  t.Start();  // a stopped thread starts again
  WaitFor([&] { return t.runs > after; });
  EXPECT_GT(t.runs.load(), after);
}

struct Single : XSingleton<Single> {
  static inline int made = 0;
  Single() { ++made; }
};

TEST(Singleton, CreatedOnceAndDestroyedByOwner) {
  Single* a = Single::GetInstance();
  EXPECT_EQ(a, Single::GetInstance());
  EXPECT_EQ(1, Single::made);
  Single::DestroyInstance();
  EXPECT_FALSE(Single::HasInstance());
  Single::GetInstance();
  EXPECT_EQ(2, Single::made);
}

}  // namespace
