#include <gtest/gtest.h>

#include "printersim/Simulator.h"
#include "tests/simulator/RawClient.h"

using namespace simtest;

namespace {

// Every identification reply is 0x5F, the text, then a 0x00 terminator, so for "MX-Elm" it is 1 +
// 6 + 1 = 8 bytes; reply lengths are always the text length plus two.
Bytes Reply(const std::string& text) {
  return Cat({B({0x5F}), Text(text), B({0x00})});
}

const char* const kModels[] = {"MX-Alder", "MX-Birch",  "MX-Cedar", "MX-Dogwood", "MX-Elm",
                               "MX-Fir",   "MX-Ginkgo", "MX-Hazel", "MX-Ivy",     "XP-Other 80"};

TEST(SimulatorIdentify, EachModelAnswersOverTcpAndPty) {
  for (const char* model : kModels) {
    SCOPED_TRACE(model);
    printersim::Options opt;
    opt.model = model;
    opt.firmware = "V1.02 090216";
    printersim::Simulator sim(opt);
    int port = sim.StartTcp(0);
    ASSERT_GT(port, 0);
    std::string pty = sim.StartPty();
    ASSERT_FALSE(pty.empty());

    RawClient tcp;
    ASSERT_TRUE(tcp.ConnectTcp(port));
    Bytes model_reply = Reply(model);
    EXPECT_EQ(tcp.Exchange(B({0x1D, 0x49, 0x43}), model_reply.size()), model_reply);
    // 14 bytes is the 12-character firmware plus the two framing bytes; the maker query below
    // expects TROVANE, the maker used when Options leaves it unset, in 7 + 2 = 9 bytes.
    EXPECT_EQ(tcp.Exchange(B({0x1D, 0x49, 0x41}), 14), Reply("V1.02 090216"));
    EXPECT_EQ(tcp.Exchange(B({0x1D, 0x49, 0x42}), 9), Reply("TROVANE"));

    RawClient serial;
    ASSERT_TRUE(serial.OpenPty(pty));
    EXPECT_EQ(serial.Exchange(B({0x1D, 0x49, 0x43}), model_reply.size()), model_reply);

    // Both connections feed one log: the three TCP queries, then the one over the pseudo-terminal.
    std::vector<std::string> expected = {"GS I C", "GS I A", "GS I B", "GS I C"};
    EXPECT_EQ(sim.CommandLog(), expected);
  }
}

TEST(SimulatorIdentify, DefaultFirmwareAndMakerFollowOptions) {
  printersim::Options opt;
  opt.model = "MX-Cedar";
  opt.maker = "OTHERCO";
  printersim::Simulator sim(opt);
  RawClient c;
  ASSERT_TRUE(c.ConnectTcp(sim.StartTcp(0)));
  EXPECT_EQ(c.Exchange(B({0x1D, 0x49, 0x42}), 9), Reply("OTHERCO"));
  // The default firmware's length is not pinned down here, so this reads up to 64 bytes and checks
  // only the framing.
  Bytes fw = c.Exchange(B({0x1D, 0x49, 0x41}), 64, 300);
  ASSERT_GE(fw.size(), 3u);
  EXPECT_EQ(fw.front(), 0x5F);
  EXPECT_EQ(fw.back(), 0x00);
  // The new model and maker apply to the next queries on the same connection, with no restart.
  sim.SetModel("MX-Ivy");
  sim.SetMaker("TROVANE");
  EXPECT_EQ(c.Exchange(B({0x1D, 0x49, 0x43}), 8), Reply("MX-Ivy"));
  EXPECT_EQ(c.Exchange(B({0x1D, 0x49, 0x42}), 9), Reply("TROVANE"));
}

}  // namespace
