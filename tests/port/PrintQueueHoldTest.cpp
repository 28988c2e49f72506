// Print queues that send jobs to a port's device are held while the program
// has the port open, against a print server of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "discovery/DriverHelper.h"
#include "port/PortListMng.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/PrivateCupsd.h"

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

void ForgetServer() {
  ::unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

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
    ForgetServer();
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
  ::setenv("VELMARA_LPT_LINKS", (env_.Dir() / "lpt").c_str(), 1);
  ASSERT_TRUE(cupsd_.AddQueue("parallel", "parallel:" + lpt1.Slave()));

  const int id = mng_->Create(PortTypeParallel, "LPT1:");
  mng_->SetUseWriteNullByte(id, false);
  ASSERT_EQ(mng_->OpenPort(id, 0), 1);
  EXPECT_EQ(cupsd_.QueueState("parallel"), IPP_PSTATE_STOPPED);
  EXPECT_EQ(mng_->ClosePort(id, 0), 0);
  EXPECT_TRUE(porttest::WaitFor([&] { return cupsd_.QueueState("parallel") == IPP_PSTATE_IDLE; }, 10000));
  mng_->Remove(id, 0);
  ::unsetenv("VELMARA_LPT_LINKS");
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

// No print server at all: the port opens as it always did.
TEST(PrintQueueHoldWithoutServer, ThePortOpensAndAWarningIsTraced) {
  porttest::Env env;
  porttest::RawPty com3;
  env.Link(3, com3.Slave());
  PrivateCupsd::PointClientAt("127.0.0.1:" + std::to_string(PrivateCupsd::FreePort()));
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
  ForgetServer();
}

}  // namespace
