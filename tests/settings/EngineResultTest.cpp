/*
 * Checks the result codes of the settings engine CCommonVmsm in two settings. Against the
 * fixture's simulated printer, run once over a pty and once over TCP, it covers requests refused
 * before sending, values that round-trip through the printer, and calls on a connection never
 * opened. Against a ScriptedPeer that answers any request with one fixed reply, it covers replies
 * that arrive but do not match. Besides each code, the tests check whether the operation left the
 * device open.
 */
#include <functional>
#include <string>

#include "Hex.h"
#include "ScriptedPeer.h"
#include "tests/settings/SimPrinterFixture.h"

namespace {

using EngineSim = SimPrinter;

// Operations that refuse their request before anything is sent.
TEST_P(EngineSim, RequestsOutOfRange) {
  StartPrinter("MX-Elm", "V1.02 090216");
  ASSERT_TRUE(util_.Dev().Open());
  // Clearing first lets the last check see only what these calls send.
  sim_->ClearReceived();
  // Tracks 0 and 4 lie outside 1 to 3, the tracks the builders know.
  EXPECT_EQ(engine_.ReadTrackCodes(0), 107);
  EXPECT_EQ(engine_.ReadTrackCodes(4), 107);
  EXPECT_EQ(engine_.WriteTrackCodes(4), 107);
  EXPECT_EQ(engine_.WriteRadioInterface(), 107);  // no firmware class yet
  // A 107 refusal leaves the connection open, while the 108 of an unknown Bluetooth letter closes
  // it.
  EXPECT_TRUE(util_.Dev().IsOpen());
  EXPECT_EQ(engine_.ReadBluetooth('x'), 108);
  EXPECT_FALSE(util_.Dev().IsOpen());
  EXPECT_TRUE(sim_->Received().empty());
}

TEST_P(EngineSim, TearOffValueBytesMayLookLikeTerminators) {
  StartPrinter("MX-Alder", "V1.02 090216");
  ASSERT_TRUE(util_.Dev().Open());
  // Apart from 640, each value has a 1F or 00 as its high or low byte, the bytes that end other
  // replies; the read must still return the whole value.
  for (int value : {640, 0x1F00, 256, 0x001F, 0}) {
    engine_.m_tearOff = value;
    ASSERT_EQ(engine_.WriteTearOff(), 0);
    // The field is set to -1 before each read, so a read that leaves it alone fails the check.
    engine_.m_tearOff = -1;
    ASSERT_EQ(engine_.ReadTearOff(), 0);
    EXPECT_EQ(engine_.m_tearOff, value);
  }
}

TEST_P(EngineSim, ConnectionModeIsStoredZeroBasedAndWrittenBack) {
  StartPrinter("MX-Elm", "V1.02 090216");
  ASSERT_TRUE(util_.Dev().Open());
  ASSERT_EQ(engine_.ReadBluetooth('c'), 0);
  EXPECT_EQ(engine_.m_btConnectionMode, 1);  // the printer's "2"
  sim_->ClearReceived();
  ASSERT_EQ(engine_.WriteBluetooth(), 0);
  // Waits for at least five bytes. The fifth carries the connection mode as the printer's digit
  // again, one more than the stored value.
  const auto received = ReceivedAtLeast(5);
  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(received[4], '2');
}

TEST_P(EngineSim, NotOpenConnectionGivesWrongReply) {
  StartPrinter("MX-Elm");
  // Nothing can be written, so the zero-filled reply fails its check.
  EXPECT_EQ(engine_.ReadSwitch(1), 109);
  // The write reports 300 where the reads report 109.
  EXPECT_EQ(engine_.WriteSwitch(1), 300);
  EXPECT_EQ(engine_.ReadStatistic('c', 0), 109);
}

// Every EngineSim test runs once per transport, and TransportName names each instance.
INSTANTIATE_TEST_SUITE_P(Transports, EngineSim, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

// Replies that arrive but are not the expected ones give 109; every such
// operation but the statistics closes the connection.
struct WrongReplyCase {
  const char* name;
  const char* reply;
  std::function<int(CCommonVmsm&)> op;
  // Whether the operation is expected to close the connection on this reply.
  bool closes;
};

TEST(EngineWrongReplies, GiveWrongReplyCode) {
  const WrongReplyCase cases[] = {
      {"switch without terminator", "37 21 30 30 30 30 30 30 30 30 31 00",
       [](CCommonVmsm& e) { return e.ReadSwitch(1); }, true},
      {"radio switch too short", "37 21 30 30 00", [](CCommonVmsm& e) { return e.ReadRadioInterface(); }, true},
      {"serial condition of another number", "37 33 32 1F 31 00",
       [](CCommonVmsm& e) { return e.ReadSerialCondition(1); }, true},
      {"Bluetooth value of an unknown letter", "37 42 7A 31 00", [](CCommonVmsm& e) { return e.ReadBluetooth('s'); },
       true},
      {"track codes of another track", "37 81 32 53 1F 45 00", [](CCommonVmsm& e) { return e.ReadTrackCodes(1); },
       true},
      {"track code longer than fifteen", "37 81 31 \"ABCDEFGHIJKLMNOP\" 1F 45 00",
       [](CCommonVmsm& e) { return e.ReadTrackCodes(1); }, true},
      {"serial condition cut short", "37 33 31 1F 31 31", [](CCommonVmsm& e) { return e.ReadSerialCondition(1); },
       true},
      {"Bluetooth digit missing", "37 42 73 00", [](CCommonVmsm& e) { return e.ReadBluetooth('s'); }, true},
      {"tear-off cut short", "37 35 30 1F 80", [](CCommonVmsm& e) { return e.ReadTearOff(); }, true},
      {"track codes cut short", "37 81 31 53 1F 45", [](CCommonVmsm& e) { return e.ReadTrackCodes(1); }, true},
      {"setting mode not acknowledged", "37 21 00", [](CCommonVmsm& e) { return e.EnterSettingMode(); }, true},
      {"setting mode acknowledgement cut short", "37 20", [](CCommonVmsm& e) { return e.EnterSettingMode(); }, true},
      {"factory acknowledgement cut short", "37 20",
       [](CCommonVmsm& e) {
         e.m_util->m_model = ModelElm;
         return e.RestoreFactory();
       },
       true},
      {"statistic without its terminator", "5F 30 30 30 30 30 30 30 30 30 31 31",
       [](CCommonVmsm& e) { return e.ReadStatistic('f', 0); }, false},
  };
  for (const WrongReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh peer, utility and engine per case, so one case's close cannot reach the next.
    ScriptedPeer peer(Hex(c.reply));
    CCommonUtil util;
    util.m_pendingSettings.port = "NET127.0.0.1";
    // For the TCP interface, the baud setting carries the peer's port number.
    util.m_pendingSettings.baud = peer.Port();
    util.m_pendingSettings.interfaceCode = InterfaceTcpIp;
    util.ApplySettings();
    ASSERT_TRUE(util.Dev().Open());
    CCommonVmsm engine;
    engine.m_util = &util;
    EXPECT_EQ(c.op(engine), 109);
    // Only the statistics case expects the connection to still be open.
    EXPECT_EQ(util.Dev().IsOpen(), !c.closes);
    // Closed here in every case, whether or not the operation closed it.
    util.Dev().Close();
  }
}

}  // namespace
