/*
 * Fault injection tests for the simulator. The SimOverTcp fixture starts a default simulator,
 * which answers the model query as MX-Elm, and connects one RawClient over TCP. Each test sets
 * printersim::Faults and checks the raw replies, the command log or the link state. The
 * SimulatorPtyFaults tests build their own simulator on a pty instead, to check how a link drop
 * reopens the pty and moves its COM link.
 */
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/simulator/SimOverTcp.h"

using namespace simtest;

namespace {

const Bytes kModelQuery = B({0x1D, 0x49, 0x43});
const Bytes kElmReply = Cat({B({0x5F}), Text("MX-Elm"), B({0x00})});
// A statistic query; the matcher table frames it as complete at 7 bytes.
const Bytes kStatistic = B({0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01, 'c'});

using SimulatorFaults = SimOverTcp;

TEST_F(SimulatorFaults, SilentPrinterLogsButNeverAnswers) {
  printersim::Faults f;
  f.silent = true;
  sim->SetFaults(f);
  // The query is still logged, and once the faults are cleared the same link answers normally
  // again.
  EXPECT_TRUE(client.Exchange(kModelQuery, 1, 300).empty());
  EXPECT_EQ(sim->CommandLog(), std::vector<std::string>{"GS I C"});
  sim->SetFaults({});
  EXPECT_EQ(client.Exchange(kModelQuery, 8), kElmReply);
}

TEST_F(SimulatorFaults, DelayedSplitAndStrayReplies) {
  printersim::Faults f;
  f.replyDelayMs = 400;
  sim->SetFaults(f);
  ASSERT_TRUE(client.Send(kModelQuery));
  // With a 400 ms reply delay, nothing arrives within 100 ms, and the full reply comes within 3 s.
  EXPECT_TRUE(client.Read(1, 100).empty());
  EXPECT_EQ(client.Read(8, 3000), kElmReply);

  f = {};
  f.splitReplies = true;
  f.splitGapMs = 50;
  f.strayByteBeforeReply = true;
  f.strayByte = 0x00;
  sim->SetFaults(f);
  ASSERT_TRUE(client.Send(kModelQuery));
  // Each byte is its own write, so the first read sees the stray byte alone.
  Bytes first = client.Read(1, 2000);
  EXPECT_EQ(first, B({0x00}));
  EXPECT_EQ(client.Read(8, 3000), kElmReply);
}

// A printer that takes a switch write without a word and keeps its old
// value: the write is logged as any other, the switch reads back unchanged,
// and the other switches still change.
TEST_F(SimulatorFaults, StuckSwitchTakesWritesButKeepsItsValue) {
  const Bytes readOne = GsE({0x04, 0x01});
  // The switch's reply is saved before the fault is set so that it can be compared after the
  // write.
  const Bytes before = client.Exchange(readOne, 11);
  ASSERT_EQ(before.size(), 11u);
  printersim::Faults f;
  f.stuckSwitch = 1;
  sim->SetFaults(f);
  ASSERT_TRUE(client.Send(GsEBody(Cat({B({0x03, 0x01}), Text("11111111")}))));
  EXPECT_EQ(client.Exchange(readOne, 11), before);
  ASSERT_TRUE(client.Send(GsEBody(Cat({B({0x03, 0x05}), Text("01010101")}))));
  // Switch 5 is not stuck, so its write reads back unchanged.
  EXPECT_EQ(client.Exchange(GsE({0x04, 0x05}), 11), Cat({B({0x37, 0x21}), Text("01010101"), B({0x00})}));
  // The stuck switch's write still appears in the command log like any other.
  EXPECT_TRUE(sim->WaitForCommand("write sw=1 chars=11111111", 2000));
}

TEST_F(SimulatorFaults, StatisticsUnansweredLeavesOtherQueriesAlone) {
  printersim::Faults f;
  f.statisticsUnanswered = true;
  sim->SetFaults(f);
  EXPECT_TRUE(client.Exchange(kStatistic, 12, 300).empty());
  EXPECT_EQ(client.Exchange(kModelQuery, 8), kElmReply);
}

TEST_F(SimulatorFaults, GatewayAnswersTheConnectModeQueryAndFramesLaterReplies) {
  // Without the gateway fault the connect-mode query is not answered at all.
  EXPECT_TRUE(client.Exchange(B({0x1D, 0x49, 0x04}), 6, 300).empty());  // a plain printer stays quiet
  printersim::Faults f;
  f.gateway = true;
  sim->SetFaults(f);
  Bytes answer = client.Exchange(B({0x1D, 0x49, 0x04}), 6);
  ASSERT_EQ(answer.size(), 6u);
  EXPECT_EQ(answer[0], 0x5F);
  EXPECT_TRUE(answer[4] & 0x10);
  // Once the gateway fault is set, a later reply comes after a 6-byte header, so the model query
  // now reads 14 bytes: 6 header bytes plus the 8-byte Elm reply.
  EXPECT_EQ(client.Exchange(kModelQuery, 14), Cat({B({0x54, 0x52, 0x56, 0x00, 0x00, 0x07}), kElmReply}));
}

TEST_F(SimulatorFaults, UnsolicitedBytesReachEveryLink) {
  // A pty link is added next to the fixture's TCP client, so both must get the same unsolicited
  // bytes.
  std::string pty = sim->StartPty();
  RawClient serial;
  ASSERT_TRUE(serial.OpenPty(pty));
  Bytes packets = Cat({printersim::Simulator::GatewayPacket(3, Text("abc")),
                       printersim::Simulator::GatewayPacket(0, B({0x75, 0x01, 0x02}))});
  EXPECT_EQ(packets, B({0x54, 0x52, 0x56, 0x03, 0x00, 0x03, 'a', 'b', 'c', 0x54, 0x52, 0x56, 0x00, 0x00, 0x02, 0x75,
                        0x01, 0x02}));
  EXPECT_EQ(sim->SendUnsolicited(packets), 2);
  EXPECT_EQ(client.Read(packets.size(), 2000), packets);
  EXPECT_EQ(serial.Read(packets.size(), 2000), packets);
}

TEST_F(SimulatorFaults, CloseAfterBytesEndsTheTcpConnection) {
  // Bytes sent before SetFaults are not counted toward closeAfterBytes, so this exchange is
  // answered normally.
  EXPECT_EQ(client.Exchange(kModelQuery, 8), kElmReply);  // counting starts at SetFaults
  sim->ClearReceived();
  sim->ClearCommandLog();
  printersim::Faults f;
  f.closeAfterBytes = 5;
  sim->SetFaults(f);
  // Six bytes are sent; the simulator takes 5 and closes, so only the first, complete model query
  // is logged.
  ASSERT_TRUE(client.Send(Cat({kModelQuery, B({0x1D, 0x49, 0x41})})));
  EXPECT_TRUE(client.WaitClosed(2000));
  EXPECT_EQ(sim->Received().size(), 5u);
  EXPECT_EQ(sim->CommandLog(), std::vector<std::string>{"GS I C"});

  sim->SetFaults({});
  RawClient again;
  // With the fault cleared, the simulator accepts a new TCP connection on the same port.
  ASSERT_TRUE(again.ConnectTcp(sim->TcpPort()));
  EXPECT_EQ(again.Exchange(kModelQuery, 8), kElmReply);
}

TEST_F(SimulatorFaults, DropLinkClosesTcpConnection) {
  EXPECT_EQ(client.Exchange(kModelQuery, 8), kElmReply);
  // Over TCP, DropLink returns an empty path and the client sees the connection close.
  EXPECT_EQ(sim->DropLink(), "");
  EXPECT_TRUE(client.WaitClosed(2000));
}

TEST(SimulatorPtyFaults, DropLinkReopensThePtyAndMovesTheComLink) {
  std::string dir = ::testing::TempDir() + "/simlinks";
  std::filesystem::create_directories(dir);
  printersim::Options opt;
  opt.comLinkDir = dir;
  opt.comLinkNumber = 7;
  printersim::Simulator sim(opt);
  std::string first = sim.StartPty();
  ASSERT_FALSE(first.empty());
  // The simulator keeps a link named com7 in comLinkDir pointing at its current pty.
  EXPECT_EQ(std::filesystem::read_symlink(dir + "/com7").string(), first);

  RawClient port;
  ASSERT_TRUE(port.OpenPty(dir + "/com7"));
  EXPECT_EQ(port.Exchange(kModelQuery, 8), kElmReply);
  std::string second = sim.DropLink();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);  // the old slave is still open here, so its number stays taken
  EXPECT_EQ(sim.PtyPath(), second);
  EXPECT_TRUE(port.WaitClosed(2000));
  // After the drop, the link points at the new pty and can be reopened by the same name.
  EXPECT_EQ(std::filesystem::read_symlink(dir + "/com7").string(), second);

  RawClient reopened;
  ASSERT_TRUE(reopened.OpenPty(dir + "/com7"));
  EXPECT_EQ(reopened.Exchange(kModelQuery, 8), kElmReply);
  sim.Stop();
  // Stop removes the link.
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/com7"));
}

TEST(SimulatorPtyFaults, CloseAfterBytesOnThePty) {
  printersim::Options opt;
  opt.faults.closeAfterBytes = 3;
  printersim::Simulator sim(opt);
  std::string first = sim.StartPty();
  RawClient port;
  ASSERT_TRUE(port.OpenPty(first));
  // With a 3-byte limit the 3-byte query is still answered, then the link closes and the simulator
  // moves to a new pty path.
  EXPECT_EQ(port.Exchange(kModelQuery, 8), kElmReply);
  EXPECT_TRUE(port.WaitClosed(2000));
  EXPECT_NE(sim.PtyPath(), first);
}

}  // namespace
