/*
 * Checks the binary port dump that the trace.bin marker turns on. Writes must be recorded under
 * Log, and the PIN in the Bluetooth and factory commands must appear as asterisks. The fixture
 * creates the marker and empties Log before each test, then removes both afterwards. Dumped joins
 * every .bin file found there, so checks search content and never rely on file order.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/Registry.h"
#include "platform/Files.h"
#include "tests/settings/SimPrinterFixture.h"

// This program owns its folder: the "trace.bin" marker beside it turns on the
// binary dump of every byte written to a port.
namespace {

namespace fs = std::filesystem;

class PinDump : public SimPrinter {
 protected:
  void SetUp() override {
    SimPrinter::SetUp();
    folder_ = fs::path(platform::ProgramFolder());
    // Emptying Log first keeps an earlier run's dump from satisfying the checks.
    fs::remove_all(folder_ / "Log");
    // Writes an empty file; only its presence matters.
    std::ofstream(folder_ / "trace.bin") << "";
  }
  void TearDown() override {
    SimPrinter::TearDown();
    fs::remove(folder_ / "trace.bin");
    fs::remove_all(folder_ / "Log");
  }
  // Every dump file's bytes, back to back.
  std::string Dumped() const {
    std::string all;
    if (!fs::exists(folder_ / "Log")) return all;
    for (const auto& entry : fs::directory_iterator(folder_ / "Log")) {
      if (entry.path().extension() != ".bin") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  fs::path folder_;
};

TEST_P(PinDump, BluetoothWriteIsDumpedWithThePinMasked) {
  StartPrinter("MX-Fir", "V1.02 090216");
  // Reads first so the engine holds the printer's current values before the Bluetooth fields
  // change.
  ASSERT_TRUE(Run(VmsmRunRead));
  engine_.m_btPin = "739164";
  engine_.m_btName = "Till-3";
  // Cleared so that the write below carries the Bluetooth command the checks look for.
  engine_.m_btUnchanged = 0;
  ASSERT_TRUE(Run(VmsmRunWrite));
  const std::string dump = Dumped();
  const char leave[] = {0x1D, '(', 'E', 0x04, 0x00, 0x02, 'O', 'U', 'T'};
  EXPECT_NE(dump.find(std::string(leave, sizeof leave)), std::string::npos) << "other writes are dumped";
  // The six-digit PIN must appear as six asterisks, followed by CR, the name and CR.
  EXPECT_NE(dump.find("\x1F\x1Fp12******\rTill-3\r"), std::string::npos);
  EXPECT_EQ(dump.find("739164"), std::string::npos);
}

TEST_P(PinDump, FactoryBlockIsDumpedWithThePinMasked) {
  // The factory PIN comes from the store, so a stored PIN rather than the default is the one that
  // must be masked.
  WriteRegString(kVelmaraKey, CCommonVmsm::kFactoryPinValue, "864213");
  StartPrinter("MX-Dogwood");
  // The model is set directly because no model query runs before the factory mode.
  util_.m_model = ModelDogwood;
  ASSERT_TRUE(Run(VmsmRunFactory));
  const std::string dump = Dumped();
  EXPECT_NE(dump.find("START1"), std::string::npos);
  EXPECT_NE(dump.find("\x1F\x1Fp12******\rMX-Dogwood\r"), std::string::npos);
  EXPECT_EQ(dump.find("864213"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Transports, PinDump, ::testing::Values(Transport::Pty, Transport::Tcp), TransportName);

}  // namespace
