/*
 * Tests saving and loading the simulator's state: switches, the tear-off value, Bluetooth values
 * and a stored image, all set through commands, return in a new simulator started with stateFile.
 * That simulator's StateJson also matches the saved file byte for byte. Malformed or missing files
 * make LoadState fail and leave StateJson unchanged.
 */
#include <fstream>

#include "tests/simulator/SimOverTcp.h"

using namespace simtest;

namespace {

using SimulatorState = SimOverTcp;

TEST_F(SimulatorState, SavedStateComesBackInANewPrinter) {
  ASSERT_TRUE(client.Send(GsEBody(Cat({B({0x03, 0x08}), Text("01010101")}))));
  ASSERT_TRUE(client.Send(GsE({0x20, 0x00, 0x80, 0x02})));
  ASSERT_TRUE(client.Send(Cat({B({0x1F, 0x1F, 0x70, '0', '1'}), Text("9999"), B({0x0D}), Text("Kitchen"), B({0x0D})})));
  ASSERT_TRUE(client.Send(B({0x1D, 0x38, 0x4C, 0x01, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34, 0x41, 0x42, 0x01, 0x08, 0x00,
                             0x01, 0x00, 0x31, 0x80})));
  // Waits for the last command so that all four are applied before the save.
  ASSERT_TRUE(sim->WaitForCommand("GS 8 L", 2000));
  std::string path = ::testing::TempDir() + "/sim_state.json";
  ASSERT_TRUE(sim->SaveState(path));

  printersim::Options opt;
  opt.stateFile = path;
  // Start with stateFile gives the fixture a fresh simulator loaded from the saved file.
  Start(opt);
  EXPECT_EQ(client.Exchange(GsE({0x04, 0x08}), 11), Cat({B({0x37, 0x21}), Text("01010101"), B({0})}));
  EXPECT_EQ(client.Exchange(GsE({0x21, 0x00}), 7), B({0x37, 0x35, 0x30, 0x1F, 0x80, 0x02, 0x00}));
  EXPECT_EQ(client.Exchange(B({0x1F, 0x1F, 0x69, 'd'}), 11), Cat({B({0x37, 0x42, 'd'}), Text("Kitchen"), B({0})}));
  // The connection digit '1' comes from the Bluetooth write above, so the saved state carried it.
  EXPECT_EQ(client.Exchange(B({0x1F, 0x1F, 0x69, 'c'}), 5), B({0x37, 0x42, 'c', '1', 0}));
  EXPECT_EQ(sim->NvKeyCodes(), std::vector<std::string>{"AB"});
  EXPECT_EQ(sim->StateJson(), [&] {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }());
}

TEST_F(SimulatorState, BadStateFilesAreRefusedAndChangeNothing) {
  std::string before = sim->StateJson();
  // Each text has a flaw: not JSON, not an object, a switch too short or with a non-digit, a
  // tear-off above 65535, a raster shorter than 8 x 2 dots needs, a one-byte key, or an empty
  // track.
  const char* bad[] = {
      "not json",
      "[]",
      R"({"switches": {"1": "0000"}})",
      R"({"switches": {"1": "0000110x"}})",
      R"({"tearOff": 70000})",
      R"({"nvImages": [{"key": "4142", "width": 8, "height": 2, "raster": "80"}]})",
      R"({"nvImages": [{"key": "41", "width": 8, "height": 1, "raster": "80"}]})",
      R"({"tracks": [{}]})",
  };
  std::string path = ::testing::TempDir() + "/sim_bad_state.json";
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::ofstream(path) << text;
    EXPECT_FALSE(sim->LoadState(path));
    // A refused file must not change any part of the state.
    EXPECT_EQ(sim->StateJson(), before);
  }
  EXPECT_FALSE(sim->LoadState(path + ".missing"));
}

}  // namespace
