/*
 * Parameterized tests, run once over a pseudo-terminal and once over TCP, that drive the settings
 * engine's read, write and factory runs against the printer simulator through the SimPrinter
 * fixture. Each test starts a simulated printer with a model name and firmware string. It then
 * runs one VmsmRun kind and checks the message id, the progress, whether the device is still open,
 * the decoded engine fields and the simulator's command log or received bytes. A read run leaves
 * the port open for a following write run. A write run that sends Bluetooth values closes it, and
 * so does a factory run. Two tests pull the printer away from a second thread once "write tearoff"
 * is logged, and check that nothing reaches the printer that replaces it.
 */
#include <algorithm>
#include <string>
#include <thread>

#include "FactoryBlocks.h"
#include "Hex.h"
#include "foundation/Registry.h"
#include "tests/settings/SimPrinterFixture.h"
#include "tests/support/FakeDeviceTree.h"

namespace {

using VmsmSim = SimPrinter;

TEST_P(VmsmSim, ReadRunOnAModelWithSerialInterface) {
  StartPrinter("MX-Elm", "V1.02 090216");
  ASSERT_TRUE(Run(VmsmRunRead));
  EXPECT_EQ(lastMessage_, 0);
  // 87 is the last step of a read run without statistics; the Birch test below, with no serial
  // interface, ends at 71, so the serial reads account for the 16 steps between them.
  EXPECT_EQ(lastProgress_, 87);       // no statistics
  EXPECT_TRUE(util_.Dev().IsOpen());  // kept open for the write run
  EXPECT_EQ(util_.m_model, ModelElm);
  EXPECT_EQ(util_.m_modelName, "MX-Elm");
  EXPECT_EQ(util_.m_firmwareVersion, "V1.02 090216");
  EXPECT_EQ(util_.m_firmwareClass, 160902);

  // The simulator's factory state, decoded.
  EXPECT_EQ(engine_.m_density, 4);
  EXPECT_EQ(engine_.m_charMode, 1);
  EXPECT_EQ(engine_.m_speed, 0);
  EXPECT_EQ(engine_.m_timeOff, 15);
  EXPECT_EQ(engine_.m_timeSave, 10);
  EXPECT_EQ(engine_.m_msr, 6);
  EXPECT_EQ(engine_.m_tearOff, 300);
  EXPECT_EQ(engine_.m_baud, 115200);
  EXPECT_EQ(engine_.m_parity, 0);
  EXPECT_EQ(engine_.m_flowControl, 0);
  EXPECT_EQ(engine_.m_dataBits, 8);
  EXPECT_EQ(engine_.m_trackStart[1], "START2");
  EXPECT_EQ(engine_.m_trackEnd[2], "END3");
  EXPECT_EQ(engine_.m_btName, "MX-Elm");
  EXPECT_EQ(engine_.m_btPin, "5183");
  EXPECT_EQ(engine_.m_btSecurity, 1);
  EXPECT_EQ(engine_.m_btConnectionMode, 1);
  // The command log shows that the serial block and the tear-off value were both actually queried,
  // not just filled from defaults.
  EXPECT_TRUE(LogHas("read serial=4"));
  EXPECT_TRUE(LogHas("read tearoff"));

  // Progress goes up one step at a time.
  for (std::size_t i = 0; i < steps_.size(); ++i) EXPECT_EQ(steps_[i], static_cast<int>(i) + 1);
}

TEST_P(VmsmSim, ReadRunSkipsTheSerialReadsWithoutSerialInterface) {
  StartPrinter("MX-Birch", "V1.02 090216");
  ASSERT_TRUE(Run(VmsmRunRead));
  EXPECT_EQ(lastProgress_, 71);
  EXPECT_FALSE(LogHas("read serial="));
  EXPECT_TRUE(LogHas("read tearoff"));
}

TEST_P(VmsmSim, TearOffOnlyWithTheNewerFirmwareClass) {
  const struct {
    const char* model;
    const char* firmware;
    int cls;
  } cases[] = {
      {"MX-Fir", "V1.02 090216", 160902},
      {"MX-Fir", "V1.01 101001", 101001},
      {"MX-Cedar", "V1.05 031017", 101001},  // Cedar is always the older class
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.firmware);
    // The previous case's write run leaves the port open (Bluetooth unchanged), so it is closed
    // before the simulator restarts under a new model.
    util_.Dev().Close();
    StartPrinter(c.model, c.firmware);
    ASSERT_TRUE(Run(VmsmRunRead));
    EXPECT_EQ(util_.m_firmwareClass, c.cls);
    EXPECT_EQ(LogHas("read tearoff"), c.cls == 160902);
    // Clearing the log keeps the read run's entries out of the write-run checks below.
    sim_->ClearCommandLog();
    // With Bluetooth unchanged the write run sends no Bluetooth values and keeps the port open, as
    // the next case expects.
    engine_.m_btUnchanged = 1;
    ASSERT_TRUE(Run(VmsmRunWrite));
    // The run returns before the simulator has logged "leave", so the test waits for it before
    // reading the log.
    ASSERT_TRUE(WaitForLog("leave")) << LogText();
    EXPECT_EQ(LogHas("write tearoff"), c.cls == 160902);
    // Stopping here lets StartPrinter begin the next case with a fresh simulator.
    sim_->Stop();
  }
}

TEST_P(VmsmSim, WriteRunThenReadRunReturnsTheEditedRecord) {
  StartPrinter("MX-Ginkgo", "V1.02 090216");
  ASSERT_TRUE(Run(VmsmRunRead));
  engine_.m_density = 6;
  engine_.m_speed = 1;
  engine_.m_charMode = 0;
  engine_.m_codePage = 41;
  engine_.m_timeOff = 90;
  engine_.m_timeSave = 200;
  engine_.m_msr = 7;
  engine_.m_sentinel = 2;
  engine_.m_service = 1;
  engine_.m_font = 2;
  engine_.m_beepPaper = 1;
  engine_.m_tearOff = 640;
  engine_.m_baud = 9600;
  engine_.m_parity = 2;
  engine_.m_flowControl = 2;
  engine_.m_dataBits = 7;
  engine_.m_trackStart[0] = "%";
  engine_.m_trackEnd[0] = "?";
  engine_.m_radioMode = 2;
  engine_.m_bleMode = 1;
  engine_.m_btName = "Shop-7";
  engine_.m_btPin = "4711";
  engine_.m_btSecurity = 0;
  engine_.m_btConnectionMode = 2;
  // The Bluetooth values go last, right before the port closes: the close
  // must not drop them, over a pseudo-terminal as over TCP.
  engine_.m_btUnchanged = 0;
  ASSERT_TRUE(Run(VmsmRunWrite));
  EXPECT_FALSE(util_.Dev().IsOpen());  // closed after the Bluetooth write
  // Progress after the write itself stops at 89; the remaining steps up to 100 belong to the
  // completion phase.
  EXPECT_EQ(steps_.back(), 89);        // the completion phase fills the rest

  // The edited values are kept aside, and the engine is replaced by a fresh one that shares only
  // the util pointer. The second read must then fill every field from the printer instead of from
  // leftovers.
  const CCommonVmsm written = engine_;
  CCommonVmsm fresh;
  fresh.m_util = &util_;
  engine_ = fresh;
  ASSERT_TRUE(Run(VmsmRunRead));
  EXPECT_EQ(engine_.m_density, written.m_density);
  EXPECT_EQ(engine_.m_speed, written.m_speed);
  EXPECT_EQ(engine_.m_charMode, written.m_charMode);
  EXPECT_EQ(engine_.m_codePage, 41);
  EXPECT_EQ(engine_.m_timeOff, 90);
  EXPECT_EQ(engine_.m_timeSave, 200);
  EXPECT_EQ(engine_.m_msr, 7);
  EXPECT_EQ(engine_.m_sentinel, 2);
  EXPECT_EQ(engine_.m_service, 1);
  EXPECT_EQ(engine_.m_font, 2);
  EXPECT_EQ(engine_.m_beepPaper, 1);
  EXPECT_EQ(engine_.m_tearOff, 640);
  EXPECT_EQ(engine_.m_baud, 9600);
  EXPECT_EQ(engine_.m_parity, 2);
  EXPECT_EQ(engine_.m_flowControl, 2);
  EXPECT_EQ(engine_.m_dataBits, 7);
  EXPECT_EQ(engine_.m_trackStart[0], "%");
  EXPECT_EQ(engine_.m_trackEnd[0], "?");
  EXPECT_EQ(engine_.m_radioMode, 2);
  EXPECT_EQ(engine_.m_bleMode, 1);
  EXPECT_EQ(engine_.m_btName, "Shop-7");
  EXPECT_EQ(engine_.m_btPin, "4711");
  EXPECT_EQ(engine_.m_btSecurity, 0);
  EXPECT_EQ(engine_.m_btConnectionMode, 2);
}

// With Bluetooth unchanged the write run must send no Bluetooth write at all, keep the port open
// and end at progress 69 (5 + 24 + 16 + 12 + 4 + 4 + 4).
TEST_P(VmsmSim, WriteRunWithBluetoothUnchanged) {
  StartPrinter("MX-Hazel", "V1.02 090216");
  ASSERT_TRUE(Run(VmsmRunRead));
  engine_.m_btUnchanged = 1;
  engine_.m_bleMode = 1;
  engine_.m_btPin = "0000";
  sim_->ClearCommandLog();
  // Only the write run's bytes are then in Received, so the search below sees nothing from the
  // read run.
  sim_->ClearReceived();
  CVmsmRun run(engine_);
  ASSERT_TRUE(Run(VmsmRunWrite, run));
  EXPECT_EQ(run.CompletionDelayMs(), 1000);
  EXPECT_TRUE(util_.Dev().IsOpen());
  ASSERT_TRUE(WaitForLog("leave")) << LogText();
  EXPECT_FALSE(LogHas("sw=116"));
  const auto received = sim_->Received();
  // 1F 1F 70 opens a Bluetooth write (see the command matcher table), so it must occur nowhere in
  // the received stream.
  const std::uint8_t btWrite[] = {0x1F, 0x1F, 0x70};
  EXPECT_EQ(std::search(received.begin(), received.end(), std::begin(btWrite), std::end(btWrite)), received.end());
  EXPECT_EQ(run.Progress(), 5 + 6 * 4 + 4 * 4 + 3 * 4 + 4 + 4 + 4);
}

// The printer goes away in the pause after the tear-off write (its tty hangs
// up, as when a USB-serial adapter is pulled) and another printer takes its
// name at once. The run ends with the failure of the next step, and nothing
// of the rest of the run, the PIN least of all, reaches the other printer.
TEST_P(VmsmSim, PrinterThatVanishesMidRunEndsTheRunWithItsFailure) {
  StartPrinter("MX-Elm", "V1.02 090216");
  ASSERT_TRUE(Run(VmsmRunRead));
  engine_.m_btUnchanged = 0;
  engine_.m_btPin = "9731";
  // The replacement printer; for the pseudo-terminal case it takes over link 7 as soon as the
  // first printer stops.
  printersim::Simulator other;
  std::thread pull([&] {
    // Waits up to 10 s for the tear-off write, so the printer disappears in the pause that follows
    // it; on timeout nothing is pulled and the expectations below fail.
    if (!sim_->WaitForCommand("write tearoff", 10000)) return;
    sim_->Stop();
    if (GetParam() == Transport::Pty) env_.Link(7, other.StartPty());
  });
  // The write run must fail, with message 214 and progress 49, the step after the tear-off write.
  EXPECT_FALSE(Run(VmsmRunWrite));
  pull.join();
  EXPECT_EQ(lastMessage_, 214);
  EXPECT_EQ(lastProgress_, 49);
  EXPECT_FALSE(util_.Dev().IsOpen());
  // The run is over and its port closed: whatever it wrote has arrived.
  EXPECT_FALSE(other.WaitForReceived(1, 300));
  EXPECT_TRUE(other.CommandLog().empty());
}

TEST_P(VmsmSim, FactoryRunSendsEachModelsBlockByteForByte) {
  // Every entry of kFactory is checked in turn. The printer is found through the model's search
  // text, and the model is then set directly on util, since a factory run does no read first.
  for (const FactoryCase& c : kFactory) {
    SCOPED_TRACE(c.name);
    util_.Dev().Close();
    StartPrinter(ModelInfoOf(c.model).searchText);
    util_.m_model = static_cast<ModelId>(c.model);
    CVmsmRun run(engine_);
    ASSERT_TRUE(Run(VmsmRunFactory, run));
    // A factory run reaches 100, has a 100 ms completion delay (against 1000 ms for a write with
    // Bluetooth unchanged) and closes the port.
    EXPECT_EQ(run.Progress(), 100);
    EXPECT_EQ(run.CompletionDelayMs(), 100);
    EXPECT_FALSE(util_.Dev().IsOpen());
    const std::string expected = ExpectedFactoryBlockHex(c.model);
    // Waits until at least as many bytes as the expected block holds have arrived, then compares
    // the two as hex text so that a mismatch prints readably.
    const auto received = ReceivedAtLeast(Hex(expected).size());
    EXPECT_EQ(ToHex(received), expected);
    sim_->Stop();
  }
}

TEST_P(VmsmSim, FactoryPinFromTheStoreReachesThePrinter) {
  // The PIN stored in the registry must appear in the factory block's Bluetooth write as "12", the
  // PIN, CR, the model name and CR, the same layout as the matcher's "Bluetooth write" case.
  WriteRegString(kVelmaraKey, CCommonVmsm::kFactoryPinValue, "2468");
  StartPrinter("MX-Alder");
  util_.m_model = ModelAlder;
  ASSERT_TRUE(Run(VmsmRunFactory));
  const auto received = ReceivedAtLeast(Hex(ExpectedFactoryBlockHex(ModelAlder)).size());
  const std::string text(received.begin(), received.end());
  EXPECT_NE(text.find("\x1F\x1F\x70"
                      "122468\rMX-Alder\r"),
            std::string::npos);
}

// A model name outside the known family fails the model query: message 183, progress stuck at 5,
// no model set and the port closed again.
TEST_P(VmsmSim, ForeignModelEndsAtProgressFive) {
  StartPrinter("XP-Other");
  EXPECT_FALSE(Run(VmsmRunRead));
  EXPECT_EQ(lastMessage_, 183);
  EXPECT_EQ(lastProgress_, 5);
  EXPECT_EQ(util_.m_model, ModelNone);
  EXPECT_FALSE(util_.Dev().IsOpen());
}

TEST_P(VmsmSim, SilentPrinterFailsTheModelQuery) {
  printersim::Faults silent;
  silent.silent = true;
  // A silent printer gives the same outcome as a foreign one, since the model query gets no
  // answer.
  StartPrinter("MX-Elm", "", silent);
  EXPECT_FALSE(Run(VmsmRunRead));
  EXPECT_EQ(lastMessage_, 183);
  EXPECT_EQ(lastProgress_, 5);
  EXPECT_FALSE(util_.Dev().IsOpen());
}

TEST_P(VmsmSim, Statistics) {
  showStatistics = 1;
  StartPrinter("MX-Ivy", "V1.02 090216");
  ASSERT_TRUE(Run(VmsmRunRead));
  // With statistics enabled and answered, the run goes on past 87 to 100 and stores each counter.
  EXPECT_EQ(engine_.m_statSupported, 1);
  EXPECT_EQ(lastProgress_, 100);
  EXPECT_EQ(engine_.m_statMotor, 1234);
  EXPECT_EQ(engine_.m_statHead, 1180);
  EXPECT_EQ(engine_.m_statCover, 57);
  EXPECT_EQ(engine_.m_statPowerButton, 321);
  EXPECT_EQ(engine_.m_statFeedButton, 4567);
  EXPECT_EQ(engine_.m_statMsr, 89);
}

TEST_P(VmsmSim, UnansweredStatisticsAreUnsupportedAndTheRunFinishes) {
  showStatistics = 1;
  printersim::Faults faults;
  faults.statisticsUnanswered = true;
  StartPrinter("MX-Ivy", "V1.02 090216", faults);
  // Preset to 1 so the test proves that the run clears it when the queries go unanswered.
  engine_.m_statSupported = 1;
  ASSERT_TRUE(Run(VmsmRunRead));
  EXPECT_EQ(engine_.m_statSupported, 0);
  EXPECT_EQ(lastProgress_, 87);
  EXPECT_TRUE(util_.Dev().IsOpen());
  // A direct query after the run still gets a result and leaves the port open.
  EXPECT_EQ(engine_.ReadStatistic('c', 0), 301);
  EXPECT_TRUE(util_.Dev().IsOpen());  // statistics never close the connection
}

TEST_P(VmsmSim, CancelledRunGoesOnButRecordsNoMessage) {
  StartPrinter("MX-Elm", "V1.02 090216");
  CVmsmRun run(engine_);
  // Cancelling at step 12 does not stop the run: it executes every step up to 87 and then returns
  // false, recording no message id.
  run.SetStepCallback([&run](int, int count, int) {
    if (count == 12) run.Cancel();
  });
  EXPECT_FALSE(run.Execute(VmsmRunRead));
  EXPECT_EQ(run.Progress(), 87);  // every step still ran
  EXPECT_EQ(run.MessageId(), 0);

  // Cancelled, then a failure: still no message.
  util_.Dev().Close();
  sim_->SetModel("XP-Other");
  CVmsmRun failing(engine_);
  // Cancelled at its first step, this run then fails the model query at progress 5; the cancel
  // still suppresses message 183.
  failing.SetStepCallback([&failing](int, int, int) { failing.Cancel(); });
  EXPECT_FALSE(failing.Execute(VmsmRunRead));
  EXPECT_EQ(failing.Progress(), 5);
  EXPECT_EQ(failing.MessageId(), 0);
}

TEST_P(VmsmSim, PortThatDoesNotOpen) {
  StartPrinter("MX-Elm");
  // The settings point the port layer at a port nothing serves on either transport, so the run
  // fails at open time with message 181 and progress 0.
  util_.m_pendingSettings.port = GetParam() == Transport::Pty ? "COM250" : "NET127.0.0.1";
  util_.m_pendingSettings.baud = GetParam() == Transport::Pty ? 115200 : 1;
  util_.ApplySettings();
  EXPECT_FALSE(Run(VmsmRunRead));
  EXPECT_EQ(lastMessage_, 181);
  EXPECT_EQ(lastProgress_, 0);
}

// The same over a Bluetooth serial port (opened as one, with its reopen
// path): the printer is rfcomm0, bound to its address, reached as COM1. Its
// link drops in the pause after the tear-off write and rfcomm0 is bound to
// another printer. The port looks for its own printer, finds it nowhere and
// stays closed: the run fails, and the other printer gets nothing.
TEST(VmsmBluetooth, PrinterThatVanishesMidRunEndsTheRunWithItsFailure) {
  TestEnv env("bt");
  FakeDeviceTree tree(env.Dir());
  // connectLikeSerial is a global, so its value is saved here, cleared for this test and restored
  // at the end.
  const int likeSerial = connectLikeSerial;
  connectLikeSerial = 0;
  printersim::Options options;
  options.firmware = "V1.02 090216";
  printersim::Simulator printer(options);
  // rfcomm0 is bound to the first printer's pty and to its address; the port is reached as COM1
  // with the Bluetooth interface code.
  tree.AddRfcomm("rfcomm0", printer.StartPty(), "00:11:22:33:44:55");
  CCommonUtil util;
  util.m_pendingSettings.port = "COM1";
  util.m_pendingSettings.interfaceCode = InterfaceBluetooth;
  util.ApplySettings();
  CCommonVmsm engine;
  engine.m_util = &util;
  {
    CVmsmRun read(engine);
    ASSERT_TRUE(read.Execute(VmsmRunRead)) << read.MessageId();
  }
  engine.m_btUnchanged = 0;
  engine.m_btPin = "9731";

  printersim::Simulator other;
  std::thread pull([&] {
    if (!printer.WaitForCommand("write tearoff", 10000)) return;
    printer.Stop();
    // rfcomm0 is removed and bound again to the other printer under a different address, so a port
    // that reopens by name alone would reach the wrong device.
    tree.Remove("rfcomm0");
    tree.AddRfcomm("rfcomm0", other.StartPty(), "66:77:88:99:AA:BB");
  });
  CVmsmRun write(engine);
  EXPECT_FALSE(write.Execute(VmsmRunWrite));
  pull.join();
  // Same outcome as over a pseudo-terminal or TCP: message 214 at progress 49, port closed,
  // nothing received by the other printer.
  EXPECT_EQ(write.MessageId(), 214);
  EXPECT_EQ(write.Progress(), 49);
  EXPECT_FALSE(util.Dev().IsOpen());
  EXPECT_FALSE(other.WaitForReceived(1, 300));
  connectLikeSerial = likeSerial;
}

// Each TEST_P above runs twice, once per transport, named through TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, VmsmSim, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
