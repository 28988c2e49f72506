// Print queues that send jobs to a port's device are held while the program
// has the port open, against a print server of the test's own.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "discovery/DriverHelper.h"
#include "discovery/QueueHoldRecord.h"
#include "platform/posix/CupsClient_p.h"
#include "port/PortListMng.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/ScopedEnv.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Everything a pty's master side receives until want bytes came or ms passed.
std::string ReceiveText(const porttest::RawPty& pty, std::size_t want, int ms) {
  std::string got;
  porttest::WaitFor(
      [&] {
        const auto bytes = pty.Receive(50);
        got.append(bytes.begin(), bytes.end());
        return got.size() >= want;
      },
      ms);
  return got;
}

// Another run of the program (tests/port/QueueHolder.cpp) that opens a port
// and holds it: a process of its own, so that it can be killed as a crash
// ends a run. It finds the print server, the settings store and the COM
// links through the environment it inherits.
class HolderRun {
 public:
  explicit HolderRun(const std::string& port) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = QUEUE_HOLDER_PROGRAM, name = port;
    char* argv[] = {program.data(), name.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~HolderRun() {
    Kill();
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
  }
  HolderRun(const HolderRun&) = delete;
  HolderRun& operator=(const HolderRun&) = delete;

  // The next line the run says, "" when it says none within ms.
  std::string Says(int ms = 20000) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (fromChild_ >= 0 && std::chrono::steady_clock::now() < end) {
      pollfd p{fromChild_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c = 0;
      if (::read(fromChild_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // Lets the run close its port and end as it normally would.
  std::string Close() {
    ::close(toChild_);
    toChild_ = -1;
    const std::string said = Says();
    Reap();
    return said;
  }
  // Ends the run at once (SIGKILL): nothing of it runs afterwards.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Reap();
  }

 private:
  void Reap() {
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

class PrintQueueHold : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PrivateCupsd::Program().empty()) {
      GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon): the print queue tests need a print "
                      "server of their own";
    }
    const std::string why = cupsd_.Start();
    ASSERT_EQ(why, "");
    CPortListMng::DestroyInstance();
    mng_ = CPortListMng::GetInstance();
  }
  void TearDown() override {
    CPortListMng::DestroyInstance();
    cupsd_.Stop();
  }

  porttest::Env env_;
  PrivateCupsd cupsd_;
  CPortListMng* mng_ = nullptr;
};

TEST_F(PrintQueueHold, OpeningAPortHoldsExactlyItsQueuesAndNothingIsLost) {
  porttest::RawPty com3, com4;
  env_.Link(3, com3.Slave());
  env_.Link(4, com4.Slave());
  const fs::path alias = env_.Dir() / "receipt-printer";  // another name of COM3's device
  fs::create_symlink(com3.Slave(), alias);
  ASSERT_TRUE(cupsd_.AddQueue("receipt", "serial:" + com3.Slave() + "?baud=115200"));
  ASSERT_TRUE(cupsd_.AddQueue("receipt-alias", "serial:" + alias.string() + "?baud=9600+bits=8"));
  ASSERT_TRUE(cupsd_.AddQueue("other", "serial:" + com4.Slave() + "?baud=115200"));
  ASSERT_TRUE(cupsd_.AddQueue("paused-before", "serial:" + com3.Slave()));
  ASSERT_TRUE(cupsd_.PauseQueue("paused-before", "Out of paper"));

  const int id = mng_->Create(PortTypeSerial, "COM3:115200:8:0:0:2");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  std::string message;
  EXPECT_EQ(cupsd_.QueueState("receipt", &message), IPP_PSTATE_STOPPED);
  EXPECT_EQ(message, "Paused by Velmara while it uses COM3");
  EXPECT_EQ(cupsd_.QueueState("receipt-alias"), IPP_PSTATE_STOPPED);
  EXPECT_EQ(cupsd_.QueueState("other"), IPP_PSTATE_IDLE);
  EXPECT_EQ(CDriverHelper::GetInstance()->MovedQueueCount(), 3);  // the one paused before is on record too

  // A job sent meanwhile waits in the queue; nothing reaches the printer.
  const int job = cupsd_.SubmitJob("receipt", "HELD-JOB");
  ASSERT_GT(job, 0);
  EXPECT_TRUE(com3.Receive(1000).empty());
  EXPECT_EQ(cupsd_.JobState(job), IPP_JSTATE_PENDING);

  // Closing gives the port back: the job prints, and only the queues the
  // program paused run again.
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_EQ(ReceiveText(com3, 8, 10000), "HELD-JOB");
  EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.JobState(job) == IPP_JSTATE_COMPLETED; }, 10000));
  EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.QueueState("receipt") == IPP_PSTATE_IDLE; }, 10000));
  EXPECT_EQ(cupsd_.QueueState("receipt-alias"), IPP_PSTATE_IDLE);
  EXPECT_EQ(cupsd_.QueueState("paused-before", &message), IPP_PSTATE_STOPPED);
  EXPECT_EQ(message, "Out of paper");
  EXPECT_EQ(CDriverHelper::GetInstance()->MovedQueueCount(), 0);
  EXPECT_EQ(mng_->Remove(id, 0), 0);
  if (HasFailure()) ADD_FAILURE() << cupsd_.ErrorLog();
}

TEST_F(PrintQueueHold, AParallelPortHoldsItsQueueToo) {
  porttest::RawPty lpt1;
  fs::create_directories(env_.Dir() / "lpt");
  fs::create_symlink(lpt1.Slave(), env_.Dir() / "lpt" / "lpt1");
  ScopedEnv links("VELMARA_LPT_LINKS", (env_.Dir() / "lpt").string());
  ASSERT_TRUE(cupsd_.AddQueue("parallel", "parallel:" + lpt1.Slave()));

  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  mng_->SetUseWriteNullByte(id, false);
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_EQ(cupsd_.QueueState("parallel"), IPP_PSTATE_STOPPED);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.QueueState("parallel") == IPP_PSTATE_IDLE; }, 10000));
  mng_->Remove(id, 0);
}

// A run killed while it holds a queue leaves it paused; the next run gives
// it back, at its start or when it opens the port, and the waiting job prints.
TEST_F(PrintQueueHold, AHoldOfAKilledRunIsGivenBackByTheNextRun) {
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "at start" : "at the next open");
    porttest::RawPty com3;
    env_.Link(3, com3.Slave());
    ASSERT_TRUE(cupsd_.AddQueue("receipt", "serial:" + com3.Slave()));
    {
      HolderRun killed("COM3");
      ASSERT_EQ(killed.Says(), "held");
      killed.Kill();
    }
    std::string message;
    EXPECT_EQ(cupsd_.QueueState("receipt", &message), IPP_PSTATE_STOPPED);
    EXPECT_EQ(message, "Paused by Velmara while it uses COM3");
    ASSERT_EQ(CQueueHoldRecord::ReadAll().size(), 1u);
    const int job = cupsd_.SubmitJob("receipt", "AFTER-CRASH");
    ASSERT_GT(job, 0);

    // A new run of the program.
    CPortListMng::DestroyInstance();
    CDriverHelper::DestroyInstance();
    mng_ = CPortListMng::GetInstance();
    if (atStart) {
      EXPECT_TRUE(CDriverHelper::GetInstance()->ReleaseStaleHolds());
    } else {
      const int id = mng_->Create(PortTypeSerial, "COM3");
      ASSERT_EQ(mng_->OpenPort(id, 0), 1);
      EXPECT_EQ(cupsd_.QueueState("receipt", &message), IPP_PSTATE_STOPPED);  // held again, by this run
      EXPECT_EQ(CDriverHelper::GetInstance()->MovedQueueCount(), 1);
      EXPECT_EQ(mng_->ClosePort(id, 0), 0);
      mng_->Remove(id, 0);
    }
    // (Held again at the open, a job on its way is sent anew after the close.)
    EXPECT_EQ(ReceiveText(com3, 11, 10000).substr(0, 11), "AFTER-CRASH");
    EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.JobState(job) == IPP_JSTATE_COMPLETED; }, 10000));
    EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.QueueState("receipt") == IPP_PSTATE_IDLE; }, 10000));
    EXPECT_TRUE(CQueueHoldRecord::ReadAll().empty());
  }
  if (HasFailure()) ADD_FAILURE() << cupsd_.ErrorLog();
}

// A job that is printing when the port is opened is stopped by the server
// (which clears the queue's message) and printed in full after the close.
TEST_F(PrintQueueHold, AJobInterruptedByTheHoldPrintsAfterIt) {
  porttest::RawPty com3;
  env_.Link(3, com3.Slave());
  ASSERT_TRUE(cupsd_.AddQueue("receipt", "serial:" + com3.Slave()));
  // Larger than the terminal's buffer: the job waits on the printer until
  // the test reads.
  const std::string bytes(256 * 1024, 'J');
  const int job = cupsd_.SubmitJob("receipt", bytes);
  ASSERT_GT(job, 0);
  ASSERT_TRUE(porttest::WaitFor([&] { return cupsd_.JobState(job) == IPP_JSTATE_PROCESSING; }, 10000));

  const int id = mng_->Create(PortTypeSerial, "COM3");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.JobState(job) == IPP_JSTATE_PENDING; }, 10000));
  EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_STOPPED);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  mng_->Remove(id, 0);
  EXPECT_TRUE(porttest::WaitFor(
      [&] {
        com3.Receive(50);
        return cupsd_.JobState(job) == IPP_JSTATE_COMPLETED;
      },
      20000));
  EXPECT_TRUE(CQueueHoldRecord::ReadAll().empty());
  if (HasFailure()) ADD_FAILURE() << cupsd_.ErrorLog();
}

// An administrator who pauses a held queue keeps that pause: neither the
// holder's close nor the next run after a killed holder resumes it.
TEST_F(PrintQueueHold, AnAdministratorsPauseDuringAHoldIsKept) {
  porttest::RawPty com3;
  env_.Link(3, com3.Slave());
  ASSERT_TRUE(cupsd_.AddQueue("receipt", "serial:" + com3.Slave()));
  std::string message;

  const int id = mng_->Create(PortTypeSerial, "COM3");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  ASSERT_TRUE(cupsd_.PauseQueue("receipt", "paper jam"));
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  mng_->Remove(id, 0);
  EXPECT_EQ(cupsd_.QueueState("receipt", &message), IPP_PSTATE_STOPPED);
  EXPECT_EQ(message, "paper jam");
  EXPECT_TRUE(CQueueHoldRecord::ReadAll().empty());

  // The same with a run that dies holding the queue.
  ASSERT_TRUE(cupsd_.AddQueue("second", "serial:" + com3.Slave()));
  {
    HolderRun killed("COM3");
    ASSERT_EQ(killed.Says(), "held");
    EXPECT_EQ(cupsd_.QueueState("second"), IPP_PSTATE_STOPPED);
    ASSERT_TRUE(cupsd_.PauseQueue("second", "toner low"));
    killed.Kill();
  }
  CDriverHelper::DestroyInstance();
  EXPECT_TRUE(CDriverHelper::GetInstance()->ReleaseStaleHolds());
  EXPECT_EQ(cupsd_.QueueState("second", &message), IPP_PSTATE_STOPPED);
  EXPECT_EQ(message, "toner low");
  EXPECT_EQ(cupsd_.QueueState("receipt", &message), IPP_PSTATE_STOPPED);
  EXPECT_EQ(message, "paper jam");
  EXPECT_TRUE(CQueueHoldRecord::ReadAll().empty());
  if (HasFailure()) ADD_FAILURE() << cupsd_.ErrorLog();
}

// Two runs hold one queue: it prints again only once both let it go, in
// either order, and also when the one left is killed.
TEST_F(PrintQueueHold, TwoRunsHoldingOneQueue) {
  porttest::RawPty com3;
  env_.Link(3, com3.Slave());
  ASSERT_TRUE(cupsd_.AddQueue("receipt", "serial:" + com3.Slave()));
  CDriverHelper* helper = CDriverHelper::GetInstance();
  XStringA error;

  // The other run first, this one second; the other closes first.
  {
    HolderRun other("COM3");
    ASSERT_EQ(other.Says(), "held");
    EXPECT_TRUE(helper->MoveWindowsDriverPort("COM3", error));
    EXPECT_EQ(helper->MovedQueueCount(), 1);
    EXPECT_EQ(CQueueHoldRecord::ReadAll().size(), 2u);
    EXPECT_EQ(other.Close(), "closed");
  }
  EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_STOPPED);
  EXPECT_TRUE(helper->RestoreWindowsDriverPort("COM3"));
  EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_IDLE);
  EXPECT_TRUE(CQueueHoldRecord::ReadAll().empty());

  // This run first; it lets go while the other still holds, then the other
  // is killed: the next start gives the queue back.
  EXPECT_TRUE(helper->MoveWindowsDriverPort("COM3", error));
  {
    HolderRun other("COM3");
    ASSERT_EQ(other.Says(), "held");
    EXPECT_TRUE(helper->RestoreWindowsDriverPort("COM3"));
    EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_STOPPED);
    EXPECT_TRUE(helper->ReleaseStaleHolds());  // the other still runs: nothing to give back
    EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_STOPPED);
    other.Kill();
  }
  EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_STOPPED);
  CDriverHelper::DestroyInstance();
  EXPECT_TRUE(CDriverHelper::GetInstance()->ReleaseStaleHolds());
  EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_IDLE);
  EXPECT_TRUE(CQueueHoldRecord::ReadAll().empty());
  EXPECT_EQ(error, "");
  if (HasFailure()) ADD_FAILURE() << cupsd_.ErrorLog();
}

// A queue this user may not pause stays as it is; the port opens anyway and
// the failure is traced.
TEST_F(PrintQueueHold, WithoutTheRightToPauseThePortStillOpens) {
  porttest::RawPty com3;
  env_.Link(3, com3.Slave());
  ASSERT_TRUE(cupsd_.AddQueue("locked", "serial:" + com3.Slave(), "locked"));

  const int id = mng_->Create(PortTypeSerial, "COM3");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_EQ(cupsd_.QueueState("locked"), IPP_PSTATE_IDLE);
  EXPECT_EQ(env_.CountLog("PortCom",
                          "warning : printer queues of COM3 not held : moveDriverPort : failed to pause "
                          "locked"),
            1);
  EXPECT_EQ(CDriverHelper::GetInstance()->MovedQueueCount(), 0);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_EQ(cupsd_.QueueState("locked"), IPP_PSTATE_IDLE);
  mng_->Remove(id, 0);
  if (HasFailure()) ADD_FAILURE() << cupsd_.ErrorLog();
}

// The client library is loaded when a queue is first looked at: where it
// cannot be, the port opens with no queue held and its trace says why; once
// it can, the next open holds the queue.
TEST_F(PrintQueueHold, WithoutTheClientLibraryThePortHasNoQueues) {
  porttest::RawPty com3;
  env_.Link(3, com3.Slave());
  ASSERT_TRUE(cupsd_.AddQueue("receipt", "serial:" + com3.Slave()));

  platform::detail::UseCupsClientLibraryForTest("libcups-missing.so.2");
  const int id = mng_->Create(PortTypeSerial, "COM3");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_IDLE);
  EXPECT_EQ(env_.CountLog("PortCom",
                          "warning : printer queues of COM3 not held : moveDriverPort : the print server's client "
                          "library cannot be loaded: libcups-missing.so.2"),
            1);
  EXPECT_EQ(env_.CountLog("PortCom", "taken as no printer queues"), 1);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);

  platform::detail::UseCupsClientLibraryForTest("");
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_EQ(cupsd_.QueueState("receipt"), IPP_PSTATE_STOPPED);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.QueueState("receipt") == IPP_PSTATE_IDLE; }, 10000));
  mng_->Remove(id, 0);
  if (HasFailure()) ADD_FAILURE() << cupsd_.ErrorLog();
}

// No print server at all: the port opens as it always did.
TEST(PrintQueueHoldWithoutServer, ThePortOpensAndAWarningIsTraced) {
  porttest::Env env;
  porttest::RawPty com3;
  env.Link(3, com3.Slave());
  const CupsClientServer nowhere("127.0.0.1:" + std::to_string(PrivateCupsd::FreePort()));
  CPortListMng::DestroyInstance();
  CPortListMng* mng = CPortListMng::GetInstance();

  const int id = mng->Create(PortTypeSerial, "COM3");
  ASSERT_EQ(mng->OpenPort(id, 0), 1);
  EXPECT_EQ(env.CountLog("PortCom",
                         "warning : printer queues of COM3 not held : moveDriverPort : failed to list the printer "
                         "queues (no print server at 127.0.0.1"),
            1);
  EXPECT_EQ(mng->ClosePort(id, 0), 0);
  mng->Remove(id, 0);
  CPortListMng::DestroyInstance();
}

}  // namespace
