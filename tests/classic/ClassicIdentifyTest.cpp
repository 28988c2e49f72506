#include <gtest/gtest.h>

#include "classic/ClassicUtil.h"
#include "tests/classic/ClassicSim.h"

// The model and maker rules on their own.
TEST(ClassicReplyRules, ModelAndMaker) {
  struct Case {
    const char* reply;
    bool elm;
  };
  const Case models[] = {
      {"_MX-Elm", true},         {"_MX Elm", true},            // the hyphen is not compared
      {"ABCDEFGH_MX-Elm", true}, {"ABCDEFGHI_MX-Elm", false},  // past the first 15 characters
      {"_MX-Fir", false},        {"MX-Elm", false},            // no underscore
      {"_mx-elm", false},        {"", false},
  };
  for (const Case& c : models) EXPECT_EQ(CClassicUtil::IsElmModelReply(c.reply), c.elm) << c.reply;

  EXPECT_TRUE(CClassicUtil::IsMakerReply("_TROVANE"));
  EXPECT_FALSE(CClassicUtil::IsMakerReply("_TROVANEX"));  // eight characters
  EXPECT_FALSE(CClassicUtil::IsMakerReply("_TROVAN"));
  EXPECT_FALSE(CClassicUtil::IsMakerReply("_OTHERCO"));
}

using ClassicIdentify = ClassicSim;

TEST_P(ClassicIdentify, ElmIsRecognisedWithEveryStep) {
  printersim::Options options;
  options.firmware = "V2.01 090216";
  Start(options);
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckPrinter(CheckModelName), ResultDone);
  EXPECT_EQ(util_.CheckPrinter(CheckFirmwareVersion), ResultDone);
  EXPECT_EQ(util_.m_model, ModelElm);
  EXPECT_EQ(util_.m_firmwareVersion, XStringA("V2.01 090216"));
  EXPECT_EQ(util_.m_firmwareClass, FirmwareClassNew);
  EXPECT_EQ(util_.m_readerMode, '9');
  EXPECT_TRUE(util_.Dev().IsOpen());
  const std::vector<std::string> log = sim_->CommandLog();
  const std::vector<std::string> expected = {"GS I E", "GS I C", "GS I A", "ESC M I", "GS I B"};
  EXPECT_EQ(log, expected);
}

TEST_P(ClassicIdentify, AnotherModelIsRefusedAndClosed) {
  printersim::Options options;
  options.model = "MX-Fir";
  Start(options);
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckPrinter(CheckModelName), ResultNotAcceptable);
  EXPECT_EQ(util_.m_model, ModelNone);
  EXPECT_FALSE(util_.Dev().IsOpen());
}

TEST_P(ClassicIdentify, ReaderModeReplyOfWrongLengthIsWrongReply) {
  printersim::Options options;
  options.faults.readerModeReply = Bytes({0x37, 0x80, 0x39, 0x39, 0x00});
  Start(options);
  ASSERT_TRUE(util_.Dev().Open());
  ASSERT_EQ(util_.ReadFirmware(), ResultDone);
  EXPECT_EQ(util_.ReadReaderMode(), ResultWrongReply);
  EXPECT_FALSE(util_.Dev().IsOpen());
  // Ten attempts were made before it gave up.
  int asked = 0;
  for (const std::string& line : sim_->CommandLog()) asked += line == "ESC M I" ? 1 : 0;
  EXPECT_EQ(asked, CClassicUtil::kReaderModeAttempts);
}

TEST_P(ClassicIdentify, ForeignMakerIsRefused) {
  printersim::Options options;
  options.maker = "OTHERCO";
  Start(options);
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckMaker(), ResultNotAcceptable);
  EXPECT_FALSE(util_.Dev().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Transports, ClassicIdentify, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

// A printer that never answers: the model command is sent ten times, three
// empty reads apart, and the step ends with no reply. Slow by its nature
// (each empty read waits its full read time-out), so over one transport.
using ClassicSilent = ClassicSim;

TEST_P(ClassicSilent, NoReplyAfterTenSends) {
  printersim::Options options;
  options.faults.silent = true;
  Start(options);
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckModel(), ResultNoReply);
  EXPECT_FALSE(util_.Dev().IsOpen());
  int sent = 0;
  for (const std::string& line : sim_->CommandLog()) sent += line == "GS I C" ? 1 : 0;
  EXPECT_EQ(sent, CClassicUtil::kMaxSends);
}

// A stop asked for while a step waits on a silent printer ends the step
// after the read under way: nothing is sent again, the step gives up as
// with no reply and closes the connection.
TEST_P(ClassicSilent, StopEndsEveryStepWithoutSendingAgain) {
  printersim::Options options;
  options.faults.silent = true;
  Start(options);
  const struct {
    const char* name;
    ResultCode (CClassicUtil::*step)();
    const char* command;
  } steps[] = {
      {"information", &CClassicUtil::ReadInformation, "GS I E"},
      {"model", &CClassicUtil::CheckModel, "GS I C"},
      {"firmware", &CClassicUtil::ReadFirmware, "GS I A"},
      {"reader mode", &CClassicUtil::ReadReaderMode, "ESC M I"},
      {"maker", &CClassicUtil::CheckMaker, "GS I B"},
  };
  int asked = 0;
  util_.m_goOn = [&asked] {
    ++asked;
    return false;
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    asked = 0;
    ASSERT_TRUE(util_.Dev().Open());
    sim_->ClearCommandLog();
    EXPECT_EQ((util_.*s.step)(), ResultNoReply);
    EXPECT_FALSE(util_.Dev().IsOpen());
    EXPECT_GE(asked, 1);
    int sent = 0;
    for (const std::string& line : sim_->CommandLog()) sent += line == s.command ? 1 : 0;
    EXPECT_EQ(sent, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Tcp, ClassicSilent, ::testing::Values(Transport::Tcp), TransportName);
