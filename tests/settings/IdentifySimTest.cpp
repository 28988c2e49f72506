/*
 * Runs CCommonUtil::CheckPrinter against the simulated printer, once per transport. It checks a
 * normal model, firmware and maker query; replies with a stray byte or split into pieces; refusals
 * and silence, which both close the connection; and a reply longer than the receive area.
 */
#include <string>

#include "tests/settings/SimPrinterFixture.h"

namespace {

using IdentifySim = SimPrinter;

TEST_P(IdentifySim, ModelFirmwareAndMaker) {
  // The firmware date 083116 falls before 090216, so the class checked below is 101001.
  StartPrinter("MX-Elm-B", "V1.02 083116");
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckPrinter(CheckModelName), 0);
  EXPECT_EQ(util_.m_model, ModelElm);
  EXPECT_EQ(util_.m_modelName, "MX-Elm-B");
  EXPECT_EQ(util_.CheckPrinter(CheckFirmwareVersion), 0);
  EXPECT_EQ(util_.m_firmwareVersion, "V1.02 083116");
  EXPECT_EQ(util_.m_firmwareClass, 101001);
  EXPECT_EQ(util_.CheckPrinter(CheckMakerName), 0);
  // An unknown kind returns 0 and, as the next check shows, leaves the connection open.
  EXPECT_EQ(util_.CheckPrinter(3), 0);  // no such kind: nothing to check
  EXPECT_TRUE(util_.Dev().IsOpen());
}

TEST_P(IdentifySim, ReplyFaultsDoNotDisturbTheQuery) {
  printersim::Faults faults;
  // A zero byte ahead of the reply, and a reply arriving in pieces, must still yield the same
  // name.
  faults.strayByteBeforeReply = true;
  faults.strayByte = 0x00;
  faults.splitReplies = true;
  StartPrinter("MX-Hazel", "", faults);
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckPrinter(CheckModelName), 0);
  EXPECT_EQ(util_.m_modelName, "MX-Hazel");
}

TEST_P(IdentifySim, RefusalsCloseTheConnection) {
  const struct {
    const char* model;
    const char* maker;
    int kind;
    int result;
  } cases[] = {
      {"mx-elm", "TROVANE", CheckModelName, 107},
      {"MX-Elm", "TROVANE ", CheckMakerName, 107},
      {"MX-Elm", "OTHER", CheckMakerName, 107},
  };
  // Each row must fail with 107: a lowercase model name does not match, and the maker must match
  // exactly, so a trailing space fails like another name.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + "/" + c.maker);
    printersim::Options options;
    options.model = c.model;
    options.maker = c.maker;
    // Each row restarts the simulator, so every case opens a fresh connection.
    StartWith(options);
    ASSERT_TRUE(util_.Dev().Open());
    EXPECT_EQ(util_.CheckPrinter(c.kind), c.result);
    EXPECT_FALSE(util_.Dev().IsOpen());
  }
}

TEST_P(IdentifySim, SilentPrinterGives301AndCloses) {
  printersim::Faults faults;
  faults.silent = true;
  StartPrinter("MX-Elm", "", faults);
  for (int kind : {CheckModelName, CheckFirmwareVersion, CheckMakerName}) {
    // Open is repeated on every pass because each failed query closes the connection.
    ASSERT_TRUE(util_.Dev().Open());
    EXPECT_EQ(util_.CheckPrinter(kind), 301);
    EXPECT_FALSE(util_.Dev().IsOpen());
  }
  EXPECT_EQ(util_.m_model, ModelInitial);  // a failed query keeps the last answers
}

TEST_P(IdentifySim, OverlongReplyIsCutToTheArea) {
  // The six-character name is followed by 300 padding bytes, more than the receive area holds.
  StartPrinter("MX-Ivy" + std::string(300, 'x'));
  ASSERT_TRUE(util_.Dev().Open());
  EXPECT_EQ(util_.CheckPrinter(CheckModelName), 0);
  EXPECT_EQ(util_.m_model, ModelIvy);
  EXPECT_EQ(util_.m_modelName.GetLength(), 126);  // 127 bytes kept, header removed
  // The rest of the reply did not leak into the next query.
  EXPECT_EQ(util_.CheckPrinter(CheckMakerName), 0);
}

// Every test runs once over the pseudo-terminal and once over TCP, with names from TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, IdentifySim, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
