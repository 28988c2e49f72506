/*
 * Tests of the older build's settings engine and its runs against the simulated printer, once over
 * a pty and once over loopback TCP. The fixture hooks the device so that every write is recorded
 * as one piece. Each run test then compares those pieces with the exact command sequence it
 * expects, checks that the simulator received the same bytes in order, and checks what the run
 * left in the record and in the connection. The two static rules, baud digits and reader trigger,
 * are checked without a printer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "classic/ClassicVmsmRun.h"
#include "classic/src/ClassicDevTesting.h"
#include "foundation/Registry.h"
#include "settings/MobileConfig.h"
#include "tests/classic/ClassicSim.h"

namespace {

using Piece = std::vector<std::uint8_t>;

// The identification the runs begin with, one command a write.
std::vector<Piece> IdentificationWrites() {
  // Five commands, each kept as its own piece, because the tests compare write boundaries as well
  // as bytes.
  return {Bytes({0x1D, 0x49, 0x45}), Bytes({0x1D, 0x49, 0x43}), Bytes({0x1D, 0x49, 0x41}), Bytes({0x1B, 0x4D, 0x49}),
          Bytes({0x1D, 0x49, 0x42})};
}

// Joins the pieces end to end in order; an empty list gives an empty piece.
Piece Concat(const std::vector<Piece>& pieces) {
  Piece all;
  for (const Piece& p : pieces) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST(ClassicRules, BaudDigitsAndReaderTrigger) {
  const struct {
    int baud;
    const char* digits;
  } bauds[] = {{2400, "2400"},   {4800, "4800"},     {9600, "9600"},    {19200, "19200"}, {38400, "38400"},
               {57600, "57600"}, {115200, "115200"}, {14400, "115200"}, {0, "115200"}};
  // Streaming the rate into the failure message shows which row failed; 14400 and 0 both fall back
  // to "115200".
  for (const auto& b : bauds) EXPECT_STREQ(CClassicVmsm::BaudDigits(b.baud), b.digits) << b.baud;

  // Switch 7 "00110101" (0x35): a reader mode above "8" takes the high bits
  // less one, any other the low four bits.
  EXPECT_EQ(CClassicVmsm::DecodeReaderTrigger(0x35, '9'), 2);
  // 0x35 has high bits 0011 and low bits 0101: mode '9' gives 3 less one, so 2, while '8' is not
  // above "8" and gets the low bits, 5.
  EXPECT_EQ(CClassicVmsm::DecodeReaderTrigger(0x35, '8'), 5);
  EXPECT_EQ(CClassicVmsm::DecodeReaderTrigger(0x35, '1'), 5);
}

class ClassicRun : public ClassicSim {
 protected:
  void SetUp() override {
    // Installed before any test calls Start, so the identification writes of every run are
    // captured too.
    classic::detail::ObserveWrites(
        util_.Dev(), [this](const std::uint8_t* bytes, int n) { writes_.emplace_back(bytes, bytes + n); });
  }

  // What reached the simulator: the test byte of a serial open, then the writes.
  Piece Sent(const std::vector<Piece>& writes) const {
    // Only the pty transport puts its single test byte ahead of the writes; over TCP the stream is
    // the writes alone.
    Piece all = GetParam() == Transport::Pty ? Bytes({0x00}) : Piece{};
    const Piece rest = Concat(writes);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }

  // Declared before engine_ so it is constructed first; the engine is given this record and the
  // base's util_, which already exists.
  CCommonVmsm record_;
  CClassicVmsm engine_{record_, util_};
  std::vector<Piece> writes_;
};

TEST_P(ClassicRun, ReadRunAsksInTheOlderOrder) {
  Start();
  CClassicVmsmRun run(engine_);
  run.SetStepCallback([](int, int, int) {});
  ASSERT_TRUE(run.Execute(VmsmRunRead)) << run.MessageId();
  EXPECT_EQ(run.Progress(), 86);

  std::vector<Piece> expected = IdentificationWrites();
  // The read run asks switches 1, 2, 3, 5, 6, 7 and 8; switch 4 is never asked.
  for (int n : {1, 2, 3, 5, 6, 7, 8}) expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, n}));
  expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x02, 0x00, 0x21, 0x00}));  // the default firmware is of the new class
  // Then four serial conditions numbered 1 to 4, and after them three track queries with the
  // digits '1' to '3'.
  for (int a = 1; a <= 4; ++a) expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x02, 0x00, 0x0C, a}));
  for (int t = 1; t <= 3; ++t) expected.push_back(Bytes({0x08, 0x4D, 0x53, 0x02, 0x00, 0x34, '0' + t}));
  expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 80}));
  for (char x : {'c', 'd', 'k', 's'}) expected.push_back(Bytes({0x1F, 0x1F, 0x69, x}));
  EXPECT_EQ(writes_, expected);
  // Waits a bounded time for at least that many bytes, then compares the whole received stream, so
  // extra or reordered bytes fail too.
  EXPECT_EQ(ReceivedAtLeast(Sent(expected).size()), Sent(expected));

  // The record holds the printer's values; no statistics were asked.
  EXPECT_EQ(record_.m_baud, 115200);
  EXPECT_EQ(record_.m_tearOff, 300);
  EXPECT_EQ(record_.m_btName, XStringA("MX-Elm"));
  EXPECT_EQ(record_.m_trackStart[0], XStringA("START1"));
  EXPECT_EQ(record_.m_statMotor, 0);
}

TEST_P(ClassicRun, WriteRunSendsSwitchesAndSerialConditionsInTwoPieces) {
  Start();
  record_.m_baud = 14400;  // a rate of no digits of its own goes out as 115200
  record_.m_parity = 2;
  record_.m_flowControl = 1;
  record_.m_dataBits = 7;
  record_.m_tearOff = 0x0280;
  record_.m_trackStart[0] = "S1";
  record_.m_trackEnd[0] = "E1";
  // With this zero the run is expected to end with the Bluetooth block built from these values.
  record_.m_btUnchanged = 0;
  record_.m_btName = "Elm1";
  record_.m_btPin = "1234";
  CClassicVmsmRun run(engine_);
  run.SetStepCallback([](int, int, int) {});
  ASSERT_TRUE(run.Execute(VmsmRunWrite)) << run.MessageId();

  std::vector<Piece> expected = IdentificationWrites();
  expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'}));
  for (int n : {1, 2, 3, 5, 6, 7, 8}) {
    expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x0B, 0x00, 0x03}));
    std::uint8_t chars[8];
    if (n == 3) {
      // Switch 3 is expected as eight '2' characters rather than the record's own encoding of it.
      std::memset(chars, '2', 8);
    } else {
      record_.EncodeSwitch(n, chars);
    }
    Piece body = Bytes({n});
    body.insert(body.end(), chars, chars + 8);
    expected.push_back(body);
  }
  const char* values[] = {"115200", "2", "1", "7"};
  for (int a = 1; a <= 4; ++a) {
    const int len = static_cast<int>(std::strlen(values[a - 1]));
    // The length counts two command bytes plus the value, so "115200" gives 2 + 6 = 8.
    expected.push_back(Bytes({0x1D, 0x28, 0x45, 2 + len, 0x00, 0x0B, a}));
    Piece value;
    AppendText(value, values[a - 1]);
    expected.push_back(value);
  }
  // The tear-off of 0x0280 goes out low byte first, as 0x80 then 0x02.
  expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x04, 0x00, 0x20, 0x00, 0x80, 0x02}));
  for (int t = 1; t <= 3; ++t) {
    for (int fn : {0x32, 0x33}) {
      const XStringA& code = fn == 0x32 ? record_.m_trackStart[t - 1] : record_.m_trackEnd[t - 1];
      // Each track sends its start and then its end code, and the length is again 2 plus the code
      // length.
      Piece cmd = Bytes({0x08, 0x4D, 0x53, 2 + code.GetLength(), 0x00, fn, '0' + t});
      AppendText(cmd, std::string(code.View()));
      expected.push_back(cmd);
    }
  }
  expected.push_back(Bytes({0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T'}));
  CMobileConfig bt;
  // The connection mode is passed one higher than the record holds it, matching how the run builds
  // the block.
  bt.SetBluetoothInfo(record_.m_btName, record_.m_btPin, record_.m_btSecurity, record_.m_btConnectionMode + 1);
  expected.emplace_back(bt.GetBytes(), bt.GetBytes() + bt.GetLength());
  EXPECT_EQ(writes_, expected);
  EXPECT_EQ(ReceivedAtLeast(Sent(expected).size()), Sent(expected));
  // The printer took the values; the Bluetooth write closed the connection.
  EXPECT_TRUE(sim_->WaitForCommand("write serial=1 value=115200", 3000));
  EXPECT_TRUE(sim_->WaitForCommand("write serial=4 value=7", 3000));
  EXPECT_FALSE(util_.Dev().IsOpen());
}

TEST_P(ClassicRun, FactoryRunSendsTheBlockWholeAndWaitsForItsAcknowledgement) {
  Start();
  CClassicVmsmRun run(engine_);
  run.SetStepCallback([](int, int, int) {});
  ASSERT_TRUE(run.Execute(VmsmRunFactory)) << run.MessageId();
  std::vector<Piece> expected = IdentificationWrites();
  CTRVData block;
  // The block is rebuilt from the model and the pin derived from the key, and it must arrive as
  // one single write after identification.
  ASSERT_TRUE(CCommonVmsm::BuildFactoryBlock(ModelElm, CCommonVmsm::FactoryPin(kVelmaraKey), block));
  expected.emplace_back(block.GetData(), block.GetData() + block.GetLength());
  EXPECT_EQ(writes_, expected);
  EXPECT_FALSE(util_.Dev().IsOpen());
}

// A reply that is not the acknowledgement is a wrong reply for the setting
// mode but no reply for the factory block; silence is no reply. Each closes
// the connection; a closed one is refused before anything is sent.
TEST_P(ClassicRun, ReplyFaultsGiveTheirResultCodes) {
  printersim::Options options;
  // A stray byte ahead of each reply makes the first byte read something other than the
  // acknowledgement.
  options.faults.strayByteBeforeReply = true;
  Start(options);
  CClassicDev& dev = util_.Dev();
  ASSERT_TRUE(dev.Open());
  EXPECT_EQ(engine_.EnterSettingMode(), ResultWrongReply);
  EXPECT_FALSE(dev.IsOpen());
  ASSERT_TRUE(dev.Open());
  EXPECT_EQ(engine_.RestoreFactory(), ResultNoReply);
  EXPECT_FALSE(dev.IsOpen());

  printersim::Faults silent;
  silent.silent = true;
  sim_->SetFaults(silent);
  ASSERT_TRUE(dev.Open());
  EXPECT_EQ(engine_.ReadTearOff(), ResultNoReply);
  EXPECT_FALSE(dev.IsOpen());

  // Cleared so that the two refused calls below can be shown to write nothing at all.
  writes_.clear();
  EXPECT_EQ(engine_.EnterSettingMode(), ResultNotOpen);
  EXPECT_EQ(engine_.RestoreFactory(), ResultNotOpen);
  EXPECT_TRUE(writes_.empty());
}

TEST_P(ClassicRun, ForeignModelEndsWithTheModelMessage) {
  printersim::Options options;
  options.model = "MX-Ivy";
  Start(options);
  CClassicVmsmRun run(engine_);
  run.SetStepCallback([](int, int, int) {});
  EXPECT_FALSE(run.Execute(VmsmRunRead));
  EXPECT_EQ(run.MessageId(), kStrModelNotMatched);
  EXPECT_FALSE(util_.Dev().IsOpen());
}

TEST_P(ClassicRun, SecondRunOnTheConnectionIsRefused) {
  Start();
  // While this hold is alive the connection counts as busy, so the run fails with the port message
  // before any write.
  CClassicRunHold busy(util_.Dev());
  CClassicVmsmRun run(engine_);
  run.SetStepCallback([](int, int, int) {});
  EXPECT_FALSE(run.Execute(VmsmRunRead));
  EXPECT_EQ(run.MessageId(), kStrPortOpenError);
  EXPECT_TRUE(writes_.empty());
}

// Every ClassicRun test runs once per transport, named by TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, ClassicRun, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);
