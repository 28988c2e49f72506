/*
 * Tests the simulator's settings commands: memory switches, serial conditions and tear-off values
 * through GS ( E, card-track start and end codes through BS M S, Bluetooth values through US US,
 * the print statistics, and each model's factory block. A write is checked both by reading the
 * value back and by its command-log entry. The factory test sends the whole block in one write,
 * then checks that all of it was parsed as commands, logged and applied.
 */
#include "tests/simulator/SimOverTcp.h"

using namespace simtest;

namespace {

using SimulatorSettings = SimOverTcp;

Bytes SwitchReply(const std::string& chars) {
  // A switch read reply is 0x37 0x21, the eight switch characters, then 0x00.
  return Cat({B({0x37, 0x21}), Text(chars), B({0x00})});
}

TEST_F(SimulatorSettings, MemorySwitchWriteKeepsPositionsMarkedTwo) {
  // Entering settings mode with IN is answered by 0x37 0x20 0x00.
  EXPECT_EQ(client.Exchange(GsE({0x01, 'I', 'N'}), 3), B({0x37, 0x20, 0x00}));
  // Positions marked 2 keep their old value: the first three stay 0 and the rest take 10101, as
  // the read below shows.
  ASSERT_TRUE(client.Send(GsEBody(Cat({B({0x03, 0x01}), Text("22210101")}))));
  EXPECT_EQ(client.Exchange(GsE({0x04, 0x01}), 11), SwitchReply("00010101"));
  // Switch 80 (radio mode) and 116 (low-energy mode) are switches like the others.
  ASSERT_TRUE(client.Send(GsEBody(Cat({B({0x03, 80}), Text("00000101")}))));
  EXPECT_EQ(client.Exchange(GsE({0x04, 80}), 11), SwitchReply("00000101"));
  // Leaving settings mode sends no reply, so the test waits for its log entry.
  ASSERT_TRUE(client.Send(GsE({0x02, 'O', 'U', 'T'})));
  ASSERT_TRUE(sim->WaitForCommand("leave", 2000));
  // len is the byte count the frame declares: for a switch write, the function byte, the switch
  // number and the eight characters.
  EXPECT_EQ(sim->CommandLog(), (std::vector<std::string>{
                                   "GS ( E fn=01 len=3 enter",
                                   "GS ( E fn=03 len=10 write sw=1 chars=22210101",
                                   "GS ( E fn=04 len=2 read sw=1",
                                   "GS ( E fn=03 len=10 write sw=80 chars=00000101",
                                   "GS ( E fn=04 len=2 read sw=80",
                                   "GS ( E fn=02 len=4 leave",
                               }));
}

TEST_F(SimulatorSettings, SerialConditionsTearOffAndTrackCodesRoundTrip) {
  // Sets serial condition 1, read back as 0x37 0x33, the condition digit, 0x1F, the value and
  // 0x00.
  ASSERT_TRUE(client.Send(GsEBody(Cat({B({0x0B, 0x01}), Text("9600")}))));
  EXPECT_EQ(client.Exchange(GsE({0x0C, 0x01}), 9), Cat({B({0x37, 0x33, '1', 0x1F}), Text("9600"), B({0x00})}));
  ASSERT_TRUE(client.Send(GsE({0x0B, 0x04, '7'})));
  EXPECT_EQ(client.Exchange(GsE({0x0C, 0x04}), 6), B({0x37, 0x33, '4', 0x1F, '7', 0x00}));

  // Value bytes 00 and 1F travel inside the fixed-length reply.
  ASSERT_TRUE(client.Send(GsE({0x20, 0x00, 0x00, 0x1F})));
  EXPECT_EQ(client.Exchange(GsE({0x21, 0x00}), 7), B({0x37, 0x35, 0x30, 0x1F, 0x00, 0x1F, 0x00}));

  // fn 32 sets track 2's start code and fn 33 its end code; the count 05 00 covers the function,
  // the track and the three code characters.
  ASSERT_TRUE(client.Send(Cat({B({0x08, 0x4D, 0x53, 0x05, 0x00, 0x32, '2'}), Text("%AB")})));
  ASSERT_TRUE(client.Send(Cat({B({0x08, 0x4D, 0x53, 0x03, 0x00, 0x33, '2'}), Text("?")})));
  // fn 34 reads a track as its start code, 0x1F, then its end code; track 3 is never written here,
  // so it returns START3 and END3.
  EXPECT_EQ(client.Exchange(B({0x08, 0x4D, 0x53, 0x02, 0x00, 0x34, '2'}), 9),
            Cat({B({0x37, 0x81, '2'}), Text("%AB"), B({0x1F}), Text("?"), B({0x00})}));
  EXPECT_EQ(client.Exchange(B({0x08, 0x4D, 0x53, 0x02, 0x00, 0x34, '3'}), 16),
            Cat({B({0x37, 0x81, '3'}), Text("START3"), B({0x1F}), Text("END3"), B({0x00})}));
  auto log = sim->CommandLog();
  // One entry per command in the order sent, so log[4] is the tear-off write and log[6] the
  // start-code write.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0], "GS ( E fn=0B len=6 write serial=1 value=9600");
  EXPECT_EQ(log[4], "GS ( E fn=20 len=4 write tearoff=7936 args=00 00 1F");
  EXPECT_EQ(log[6], "BS M S fn=32 len=5 write start track=2 code=%AB");
  EXPECT_EQ(log[8], "BS M S fn=34 len=2 read track=2");
}

TEST_F(SimulatorSettings, BluetoothValuesAndStatistics) {
  // US US p carries a security digit (0), a connection digit (3), the PIN, CR, the name and CR.
  Bytes write = Cat({B({0x1F, 0x1F, 0x70, '0', '3'}), Text("0000"), B({0x0D}), Text("Shop printer"), B({0x0D})});
  ASSERT_TRUE(client.Send(write));
  // US US i with a letter reads one value: d the name, k the PIN, s the security digit, c the
  // connection digit; each reply is 0x37 0x42, the letter, the value and 0x00.
  EXPECT_EQ(client.Exchange(B({0x1F, 0x1F, 0x69, 'd'}), 16), Cat({B({0x37, 0x42, 'd'}), Text("Shop printer"), B({0})}));
  EXPECT_EQ(client.Exchange(B({0x1F, 0x1F, 0x69, 'k'}), 8), Cat({B({0x37, 0x42, 'k'}), Text("0000"), B({0})}));
  EXPECT_EQ(client.Exchange(B({0x1F, 0x1F, 0x69, 's'}), 5), B({0x37, 0x42, 's', '0', 0}));
  EXPECT_EQ(client.Exchange(B({0x1F, 0x1F, 0x69, 'c'}), 5), B({0x37, 0x42, 'c', '3', 0}));
  // The PIN does not appear in the command log.
  EXPECT_EQ(sim->CommandLog().front(), "US US p sec=0 conn=3 pin=**** name=Shop printer");

  // The statistics query is this prefix plus one or two letters naming the counter; each reply is
  // 0x5F, ten zero-padded digits and 0x00.
  const Bytes stat = B({0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01});
  EXPECT_EQ(client.Exchange(Cat({stat, B({'f'})}), 12), Cat({B({0x5F}), Text("0000001234"), B({0})}));
  EXPECT_EQ(client.Exchange(Cat({stat, B({'b', 'p'})}), 12), Cat({B({0x5F}), Text("0000000321"), B({0})}));
  EXPECT_EQ(client.Exchange(Cat({stat, B({'b', 'f'})}), 12), Cat({B({0x5F}), Text("0000004567"), B({0})}));
  EXPECT_EQ(sim->CommandLog().back(), "BS SO S stat=b f");
}

// The factory block of each model, exactly as the product sends it.
Bytes FactoryBlock(const std::string& switch7, const std::string& btName) {
  auto sw = [](int n, const std::string& chars) {
    return Cat({B({0x1D, 0x28, 0x45, 0x0B, 0x00, 0x03, n}), Text(chars)});
  };
  auto track = [](char t) {
    return Cat({B({0x08, 0x4D, 0x53, 0x08, 0x00, 0x32, t}), Text(std::string("START") + t),
                B({0x08, 0x4D, 0x53, 0x06, 0x00, 0x33, t}), Text(std::string("END") + t)});
  };
  // Order: enter settings mode, switches 1-3 and 5-8, serial conditions 1-4, leave, six track
  // writes, then Bluetooth with security 1, connection 2 and PIN 5183.
  return Cat({GsE({0x01, 'I', 'N'}),
              sw(1, "00001100"),
              sw(2, "00000000"),
              sw(3, "22220001"),
              sw(5, "00001111"),
              sw(6, "00001010"),
              sw(7, switch7),
              sw(8, "00000000"),
              GsEBody(Cat({B({0x0B, 0x01}), Text("115200")})),
              GsE({0x0B, 0x02, '0'}),
              GsE({0x0B, 0x03, '0'}),
              GsE({0x0B, 0x04, '8'}),
              GsE({0x02, 'O', 'U', 'T'}),
              track('1'),
              track('2'),
              track('3'),
              B({0x1F, 0x1F, 0x70, '1', '2'}),
              Text("5183"),
              B({0x0D}),
              Text(btName),
              B({0x0D})});
}

TEST(SimulatorFactory, EachModelsBlockIsTakenWholeAndApplied) {
  // Only switch 7 and the Bluetooth name differ between models, and MX-Ginkgo's name is not its
  // model name.
  struct Row {
    const char* model;
    const char* switch7;
    const char* btName;
  } rows[] = {{"MX-Alder", "01100000", "MX-Alder"},     {"MX-Birch", "01110000", "MX-Birch"},
              {"MX-Cedar", "01100000", "MX-Cedar"},     {"MX-Dogwood", "01110000", "MX-Dogwood"},
              {"MX-Elm", "01110000", "MX-Elm"},         {"MX-Fir", "01110000", "MX-Fir"},
              {"MX-Ginkgo", "01110000", "MX-GinkgoII"}, {"MX-Hazel", "00000000", "MX-Hazel"},
              {"MX-Ivy", "00000000", "MX-Ivy"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    printersim::Options opt;
    opt.model = row.model;
    printersim::Simulator sim(opt);
    RawClient c;
    ASSERT_TRUE(c.ConnectTcp(sim.StartTcp(0)));
    // Start from other values so that the block visibly changes them.
    ASSERT_TRUE(
        c.Send(Cat({GsEBody(Cat({B({0x03, 0x07}), Text("10101010")})), GsEBody(Cat({B({0x0B, 0x01}), Text("9600")})),
                    B({0x1F, 0x1F, 0x70, '0', '1'}), Text("1111"), B({0x0D}), Text("x"), B({0x0D})})));
    // The Bluetooth write is the last part of the setup, so its log entry means all of it was
    // parsed before the buffers are cleared.
    ASSERT_TRUE(sim.WaitForCommand("US US p", 2000));
    sim.ClearReceived();
    sim.ClearCommandLog();

    Bytes block = FactoryBlock(row.switch7, row.btName);
    // The 3-byte answer is the reply to the settings-mode entry at the block's start.
    EXPECT_EQ(c.Exchange(block, 3), B({0x37, 0x20, 0x00}));
    ASSERT_TRUE(sim.WaitForCommand("US US p", 2000));
    EXPECT_EQ(sim.Received(), block);
    EXPECT_TRUE(sim.Captured().empty());
    auto log = sim.CommandLog();
    // 20 entries: the entry command, 7 switches, 4 serial conditions, the leave command (index
    // 12), 6 track writes and the Bluetooth write (index 19).
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log[1], "GS ( E fn=03 len=11 write sw=1 chars=00001100");
    EXPECT_EQ(log[3], "GS ( E fn=03 len=11 write sw=3 chars=22220001");
    EXPECT_EQ(log[12], "GS ( E fn=02 len=4 leave");
    EXPECT_EQ(log[19], std::string("US US p sec=1 conn=2 pin=**** name=") + row.btName);

    EXPECT_EQ(c.Exchange(GsE({0x04, 0x07}), 11), Cat({B({0x37, 0x21}), Text(row.switch7), B({0})}));
    EXPECT_EQ(c.Exchange(GsE({0x0C, 0x01}), 11), Cat({B({0x37, 0x33, '1', 0x1F}), Text("115200"), B({0})}));
    Bytes name = Text(row.btName);
    EXPECT_EQ(c.Exchange(B({0x1F, 0x1F, 0x69, 'd'}), 4 + name.size()), Cat({B({0x37, 0x42, 'd'}), name, B({0})}));
  }
}

}  // namespace
