/*
 * Exercises the simulator's stored-image commands over TCP: defining images with GS 8 L, then
 * listing, printing and deleting them with GS ( L, and writing them out as PBM files. A list reply
 * is 0x37 0x72, a status byte, two bytes per key code and a closing 0x00. With more than forty
 * keys, the first block's status byte is 0x41 and an acknowledgement byte 0x06 fetches the rest.
 * Each test checks the replies together with the command log and the bytes captured as data.
 */
#include <fstream>
#include <iterator>

#include "tests/simulator/SimOverTcp.h"

using namespace simtest;

namespace {

using SimulatorNv = SimOverTcp;

// The four bytes after the count form the key-code list request; the tests send it unchanged each
// time.
const Bytes kListRequest = B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43});

// GS 8 L as the product builds it: the count holds the raster bytes only.
Bytes Define(char k1, char k2, int widthDots, int height, const Bytes& raster) {
  // The first three count bytes are little-endian and the fourth is fixed at 0, so 144 raster
  // bytes give 0x90 0x00 0x00. Width and height follow as low/high pairs, so 384 dots become 0x80
  // 0x01.
  size_t n = raster.size();
  return Cat({B({0x1D, 0x38, 0x4C, static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                 static_cast<int>((n >> 16) & 0xFF), 0, 0x30, 0x43, 0x34, k1, k2, 0x01, widthDots & 0xFF,
                 widthDots >> 8, height & 0xFF, height >> 8, 0x31}),
              raster});
}

TEST_F(SimulatorNv, DefineListDeleteAndPrint) {
  // The 1 x 1 black picture under key AB, byte for byte.
  ASSERT_TRUE(client.Send(B({0x1D, 0x38, 0x4C, 0x01, 0x00, 0x00, 0x00, 0x30, 0x43, 0x34, 0x41, 0x42, 0x01, 0x08, 0x00,
                             0x01, 0x00, 0x31, 0x80})));
  // 384 dots wide is 48 bytes per row, so three rows give 144 raster bytes, which the log shows as
  // bytes=144.
  Bytes raster(size_t{48} * 3, 0xAA);
  ASSERT_TRUE(client.Send(Define('1', '0', 384, 3, raster)));
  // The keys come back in the order they were defined, AB before 10.
  EXPECT_EQ(client.Exchange(kListRequest, 8), B({0x37, 0x72, 0x40, 'A', 'B', '1', '0', 0x00}));

  // Prints AB at scale 1 x 1, which the log shows as x=1 y=1; the next command deletes AB, and the
  // one with CLR deletes all keys.
  ASSERT_TRUE(client.Send(B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 'A', 'B', 0x01, 0x01})));
  ASSERT_TRUE(client.Send(B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, 'A', 'B'})));
  EXPECT_EQ(client.Exchange(kListRequest, 6), B({0x37, 0x72, 0x40, '1', '0', 0x00}));
  ASSERT_TRUE(client.Send(B({0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 'C', 'L', 'R'})));
  EXPECT_EQ(client.Exchange(kListRequest, 4), B({0x37, 0x72, 0x40, 0x00}));

  EXPECT_EQ(sim->CommandLog(), (std::vector<std::string>{
                                   "GS 8 L C key=AB w=8 h=1 bytes=1",
                                   "GS 8 L C key=10 w=384 h=3 bytes=144",
                                   "GS ( L list",
                                   "GS ( L print key=AB x=1 y=1",
                                   "GS ( L delete key=AB",
                                   "GS ( L list",
                                   "GS ( L delete all",
                                   "GS ( L list",
                               }));
  // Every byte sent here was parsed as a command, so nothing is captured as print data.
  EXPECT_TRUE(sim->Captured().empty());
}

// 41 codes: the first block says more follow; an acknowledgement (06) gets
// the next; a 06 that follows no such block is data, and so is the one a
// printer that ignores the request is sent.
TEST_F(SimulatorNv, KeyCodeListComesInBlocks) {
  // i / 10 picks the letter and i % 10 the digit, so the keys run A0 to E0, with i = 40 giving E0,
  // the 41st.
  for (int i = 0; i < 41; ++i) {
    ASSERT_TRUE(client.Send(Define(static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10), 8, 1, {0x80})));
  }
  // 84 bytes = 3 header bytes + 40 keys of 2 bytes + the closing 0x00, and the 0x41 status says
  // another block follows.
  const Bytes first = client.Exchange(kListRequest, 84);
  ASSERT_EQ(first.size(), 84u);
  EXPECT_EQ(first[2], 0x41);
  // The acknowledgement fetches the last key, E0, in a 6-byte block.
  EXPECT_EQ(client.Exchange(B({0x06}), 6), B({0x37, 0x72, 0x40, 'E', '0', 0x00}));
  ASSERT_TRUE(client.Send(B({0x06})));
  // Waits for every byte sent so far: 41 definitions of 19 bytes (18 header bytes plus one raster
  // byte), the list request and both 0x06 bytes.
  ASSERT_TRUE(sim->WaitForReceived(kListRequest.size() + 2 + 41 * 19, 2000));
  // The second 0x06 follows the final block, so it adds no command and is taken as data.
  EXPECT_EQ(sim->CommandLog().back(), "GS ( L list next");
  ASSERT_TRUE(client.Send(kListRequest));
  ASSERT_TRUE(sim->WaitForCommand("GS ( L list", 2000));
  EXPECT_EQ(sim->Captured(), B({0x06}));

  // Reads the reply to the list request sent at 129, so it cannot be mistaken for the next
  // exchange's answer.
  ASSERT_EQ(client.Read(84, 2000).size(), 84u);  // the last request's block
  printersim::Faults ignoring;
  ignoring.nextKeyBlockIgnored = true;
  sim->SetFaults(ignoring);
  sim->ClearReceived();
  EXPECT_EQ(client.Exchange(kListRequest, 84)[2], 0x41);
  // With nextKeyBlockIgnored set, the acknowledgement gets no block within the short wait and is
  // kept as data.
  EXPECT_TRUE(client.Exchange(B({0x06}), 6, 300).empty());
  EXPECT_EQ(sim->Captured(), B({0x06}));
}

TEST_F(SimulatorNv, DefineInPiecesAndPbmOutput) {
  Bytes raster = {0x80, 0x01, 0xFF, 0x00};  // 16 x 2 dots
  // The key's second byte is 0x00, which the log writes as \x00 and the PBM file name writes in
  // hex as 3700.
  Bytes cmd = Define('7', 0x00, 16, 2, raster);
  // Sending the command in 5-byte pieces shows that a definition split across writes is still put
  // back together.
  for (size_t i = 0; i < cmd.size(); i += 5)
    ASSERT_TRUE(client.Send(Bytes(cmd.begin() + i, cmd.begin() + std::min(cmd.size(), i + 5))));
  ASSERT_TRUE(sim->WaitForCommand("GS 8 L C", 2000));
  EXPECT_EQ(sim->CommandLog().front(), "GS 8 L C key=7\\x00 w=16 h=2 bytes=4");

  std::string dir = ::testing::TempDir();
  ASSERT_TRUE(sim->WritePbm(dir));
  std::ifstream in(dir + "/key_3700.pbm", std::ios::binary);
  ASSERT_TRUE(in);
  std::string pbm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Binary P4: a header with width and height, then the raster exactly as stored, one bit per dot.
  EXPECT_EQ(pbm, std::string("P4\n16 2\n") + std::string(raster.begin(), raster.end()));
}

TEST_F(SimulatorNv, MoreThanFortyImagesAreListedInAFirstBlock) {
  for (int i = 0; i < 41; ++i)
    ASSERT_TRUE(client.Send(Define(static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10), 8, 1, {0x01})));
  Bytes reply = client.Exchange(kListRequest, 84);
  ASSERT_EQ(reply.size(), 84u);
  EXPECT_EQ(reply[2], 0x41);
  EXPECT_EQ(reply[3], 'A');
  // Offset 82 is the second byte of the 40th key (D9) and 83 closes the block, so E0 is left for a
  // later block.
  EXPECT_EQ(reply[82], '9');
  EXPECT_EQ(reply[83], 0x00);
}

}  // namespace
