/*
 * Tests how the simulator's parser splits incoming bytes into commands and plain data: a command
 * split into single bytes, commands mixed with data and unknown sequences, an unfinished command
 * that turns into data after a quiet time, large and random transfers, the lone zero byte on TCP,
 * and a pseudo-terminal that is reopened or reconfigured. Received holds every byte as sent,
 * Captured holds the bytes not parsed as known commands, and CommandLog lists the commands
 * recognized.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "tests/simulator/SimOverTcp.h"

using namespace simtest;

namespace {

const Bytes kModelQuery = B({0x1D, 0x49, 0x43});
// A simulator started with no model answers as MX-Elm, so a model query always gets these 8 bytes.
const Bytes kElmReply = Cat({B({0x5F}), Text("MX-Elm"), B({0x00})});

using SimulatorParsing = SimOverTcp;

TEST_F(SimulatorParsing, CommandSplitIntoSingleBytesIsAnswered) {
  Bytes switchRead = GsE({0x04, 0x01});
  for (std::uint8_t b : Cat({kModelQuery, switchRead})) {
    ASSERT_TRUE(client.Send({b}));
    // The 5 ms pause makes it likely that each byte arrives in a read of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // 8 bytes for the model reply plus 11 for the switch reply: 0x37 0x21, eight switch characters
  // and 0x00.
  EXPECT_EQ(client.Read(8 + 11, 2000), Cat({kElmReply, B({0x37, 0x21}), Text("00001100"), B({0x00})}));
  EXPECT_EQ(sim->CommandLog(), (std::vector<std::string>{"GS I C", "GS ( E fn=04 len=2 read sw=1"}));
  EXPECT_TRUE(sim->Captured().empty());
}

TEST_F(SimulatorParsing, SeveralCommandsInOneWriteWithDataBetween) {
  // GS 0x99 is not a recognized command, so it goes to Captured along with "hello", while the
  // three queries are answered in order.
  Bytes stream = Cat({kModelQuery, Text("hello"), B({0x1D, 0x49, 0x42}), B({0x1D, 0x99, 0x08, 0x00}), kModelQuery});
  ASSERT_TRUE(client.Send(stream));
  Bytes makerReply = Cat({B({0x5F}), Text("TROVANE"), B({0x00})});
  EXPECT_EQ(client.Read(8 + 9 + 8, 2000), Cat({kElmReply, makerReply, kElmReply}));
  EXPECT_EQ(sim->CommandLog(), (std::vector<std::string>{"GS I C", "GS I B", "GS I C"}));
  EXPECT_EQ(sim->Captured(), Cat({Text("hello"), B({0x1D, 0x99, 0x08, 0x00})}));
  EXPECT_EQ(sim->Received(), stream);
}

TEST_F(SimulatorParsing, UnfinishedCommandBecomesDataAfterTheQuietTime) {
  printersim::Options opt;
  opt.partialTimeoutMs = 100;
  Start(opt);
  ASSERT_TRUE(client.Send(Cat({Text("AB"), B({0x1D, 0x28})})));
  // All four bytes have arrived, but the trailing GS ( is held back as the possible start of a
  // command.
  ASSERT_TRUE(sim->WaitForReceived(4, 2000));
  // Still waiting for the rest of the command, then taken as data.
  EXPECT_EQ(sim->Captured(), Text("AB"));
  // Polls for up to about 2 s while the 100 ms quiet time passes and the held bytes are released
  // as data.
  for (int i = 0; i < 100 && sim->Captured().size() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sim->Captured(), Cat({Text("AB"), B({0x1D, 0x28})}));
  // The parser is in step again afterwards.
  EXPECT_EQ(client.Exchange(kModelQuery, 8), kElmReply);
}

TEST_F(SimulatorParsing, LargeRawTransferIsCapturedWhole) {
  Bytes file;
  // Each byte is ORed with 0x20, so none is below 0x20 and no control byte such as GS (0x1D) can
  // start a command.
  for (int i = 0; i < 200000; ++i) file.push_back(static_cast<std::uint8_t>((i * 7) & 0x7F) | 0x20);
  ASSERT_TRUE(client.Send(file));
  ASSERT_TRUE(sim->WaitForReceived(file.size(), 5000));
  EXPECT_EQ(sim->Captured(), file);
  EXPECT_TRUE(sim->CommandLog().empty());
}

TEST_F(SimulatorParsing, RandomStreamIsTakenWithoutLossAndThePrinterStaysUsable) {
  printersim::Options opt;
  opt.partialTimeoutMs = 50;
  Start(opt);
  // A fixed seed gives the same noise on every run.
  std::mt19937 rng(20240607);
  Bytes noise(300000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  // Lead bytes often, so that many command prefixes and false starts occur.
  for (size_t i = 0; i < noise.size(); i += 97) noise[i] = 0x1D;
  ASSERT_TRUE(client.Send(noise));
  ASSERT_TRUE(sim->WaitForReceived(noise.size(), 10000));
  EXPECT_EQ(sim->Received(), noise);
  // Drains whatever replies the noise triggered, so they cannot mix into the model reply.
  client.ReadFor(200);  // whatever the noise asked for
  // Once quiet, any unfinished command in the noise turns into data.
  for (int i = 0; i < 200; ++i) {
    // An unfinished command left in the noise may absorb the first queries until its 50 ms quiet
    // time passes, so this retries until the exact reply comes.
    if (client.Exchange(kModelQuery, 8, 100) == kElmReply) break;
  }
  EXPECT_EQ(client.Exchange(kModelQuery, 8), kElmReply);
}

TEST_F(SimulatorParsing, LoneZeroByteOnTcpIsALinkProbe) {
  ASSERT_TRUE(client.Send(B({0x00})));
  for (int i = 0; i < 100 && sim->NullProbeCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The lone 0x00 counts as a probe and is recorded as neither received nor captured, as the
  // checks below show.
  EXPECT_EQ(sim->NullProbeCount(), 1u);
  // Zero bytes inside a longer write are data, not probes.
  ASSERT_TRUE(client.Send(B({0x00, 'A', 0x00})));
  ASSERT_TRUE(sim->WaitForReceived(3, 2000));
  EXPECT_EQ(sim->Received(), B({0x00, 'A', 0x00}));
  EXPECT_EQ(sim->Captured(), B({0x00, 'A', 0x00}));
}

TEST(SimulatorPty, KeepsAnsweringWhenTheClientChangesLineSettingsOrReopens) {
  printersim::Simulator sim;
  std::string path = sim.StartPty();
  ASSERT_FALSE(path.empty());
  for (int round = 0; round < 3; ++round) {
    RawClient port;
    ASSERT_TRUE(port.OpenPty(path));
    EXPECT_EQ(port.Exchange(kModelQuery, 8), kElmReply);
  }
  RawClient port;
  ASSERT_TRUE(port.OpenPty(path));
  // A second open of the same device with other line settings.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  tcgetattr(fd, &tio);
  cfsetspeed(&tio, B9600);
  tio.c_cflag |= PARENB | CSTOPB;
  tcsetattr(fd, TCSANOW, &tio);
  ::close(fd);
  EXPECT_EQ(port.Exchange(kModelQuery, 8), kElmReply);
}

}  // namespace
