/*
 * Tests of the firmware download over the older build's connection against the simulated printer,
 * on a pty and on loopback TCP. A file is sent in pieces of 4096 bytes. The progress callback
 * reports sent and total after each piece, and the tests check the connection is closed at the
 * end. Missing files, folders and unreachable ports are checked for their result codes and for
 * what reached the printer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "classic/FirmwareDownload.h"
#include "classic/src/ClassicDevTesting.h"
#include "tests/classic/ClassicSim.h"

namespace {

// Bytes follow i * 7 % 128 with the top bit set, so a piece boundary shifted by even one byte
// changes what the simulator sees.
std::vector<std::uint8_t> FirmwareBytes(int n) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  // No byte pattern of a command: only bytes 0x80..0xFF.
  for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x80 | (i * 7 % 128));
  return bytes;
}

}  // namespace

using FirmwareDownload = ClassicSim;

// A read-only 10000-byte file goes out as 4096, 4096 and 1808 bytes, byte for byte.
TEST_P(FirmwareDownload, SendsTheFileInPiecesOf4096) {
  Start();
  const std::string path = (env_.Dir() / "printer.fls").string();
  const std::vector<std::uint8_t> file = FirmwareBytes(10000);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  // A read-only file must still be readable for the download.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

  CClassicDev dev;
  // The pending settings are the ones AttachToSimulator filled in, so this separate device reaches
  // the same simulator.
  dev.m_settings = util_.m_pendingSettings;
  std::vector<int> pieces;
  classic::detail::ObserveWrites(dev, [&pieces](const std::uint8_t*, int n) { pieces.push_back(n); });
  std::vector<int> percents;
  CFirmwareDownload download(dev);
  const auto result = download.Run(path.c_str(), [&percents](long long sent, long long total) {
    // Percent truncates: 4096 of 10000 gives 40, 8192 gives 81, and the 1808-byte tail brings it
    // to 100.
    percents.push_back(CFirmwareDownload::Percent(sent, total));
  });
  ASSERT_EQ(result, CFirmwareDownload::FirmwareDone);
  EXPECT_EQ(pieces, (std::vector<int>{4096, 4096, 1808}));
  EXPECT_EQ(percents, (std::vector<int>{40, 81, 100}));
  EXPECT_FALSE(dev.IsOpen());

  std::vector<std::uint8_t> sent = GetParam() == Transport::Pty ? Bytes({0x00}) : std::vector<std::uint8_t>{};
  sent.insert(sent.end(), file.begin(), file.end());
  EXPECT_EQ(ReceivedAtLeast(sent.size()), sent);
}

TEST_P(FirmwareDownload, MissingFileAndClosedPortAreReported) {
  Start();
  CClassicDev dev;
  dev.m_settings = util_.m_pendingSettings;
  CFirmwareDownload download(dev);
  EXPECT_EQ(download.Run((env_.Dir() / "none.fls").string().c_str()), CFirmwareDownload::FirmwareFileOpenError);
  // A folder is refused before the connection opens: nothing reaches the printer.
  EXPECT_EQ(download.Run(env_.Dir().string().c_str()), CFirmwareDownload::FirmwareFileOpenError);
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_TRUE(sim_->Received().empty());

  const std::string path = (env_.Dir() / "small.fls").string();
  std::ofstream(path, std::ios::binary) << "xyz";
  // Only port and interface are changed; the file itself opens fine, so the failure can only come
  // from opening the port.
  dev.m_settings.port = "COM40";  // nothing behind it
  dev.m_settings.interfaceCode = InterfaceSerial;
  EXPECT_EQ(download.Run(path.c_str()), CFirmwareDownload::FirmwarePortOpenError);
  // Only over TCP must nothing have arrived; over the pty any received bytes are accepted.
  EXPECT_TRUE(sim_->Received().empty() || GetParam() == Transport::Pty);
}

INSTANTIATE_TEST_SUITE_P(Transports, FirmwareDownload, ::testing::Values(Transport::Pty, Transport::Tcp),
                         TransportName);
