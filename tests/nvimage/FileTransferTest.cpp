/*
 * Tests CFileTransfer, which opens a file, hands it out in pieces of at most 4096 bytes to a write
 * callback or a device connection, and keeps the bytes sent and a percent progress. Open comes
 * before SendNextPiece or SendAll, and opening again starts the count from zero. A write that
 * takes less than its piece ends the transfer with WriteShort, and a file that cannot give a whole
 * piece gives ReadFailed. The printer simulator checks that the bytes arrive unchanged.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/Dev.h"
#include "nvimage/FileTransfer.h"
#include "tests/support/PrinterTest.h"
#include "tests/support/TestEnv.h"

namespace {

// Pieces of at most 4096 bytes, and the progress after each.
TEST(FileTransferPieces, SplitsTheFileAndCountsTheProgress) {
  // Expected size of each piece and the progress read after it; progress is sent * 100 / length,
  // truncated: 4096 of 9000 gives 45, and 8192 of 9000 gives 91.
  struct Case {
    std::size_t length;
    std::vector<int> pieces;
    std::vector<int> progress;
  };
  const Case cases[] = {
      {9000, {4096, 4096, 808}, {45, 91, 100}},
      {4096, {4096}, {100}},
      {8192, {4096, 4096}, {50, 100}},
      {1, {1}, {100}},
      {0, {}, {}},
  };
  TestEnv store("transfer");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::uint8_t> bytes(c.length);
    // A byte that changes along the file, so a dropped or reordered piece shows in the comparison
    // of sent with bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto path = store.Dir() / "file.bin";
    // The temporary stream is closed at the end of this line, so Open sees the whole file; each
    // case rewrites the same path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    CFileTransfer transfer;
    ASSERT_TRUE(transfer.Open(path.string()));
    EXPECT_EQ(transfer.Length(), static_cast<std::int64_t>(c.length));
    std::vector<int> pieces, progress;
    std::vector<std::uint8_t> sent;
    // For length 0 Done holds at once: no piece, no progress, and ProgressPercent stays 0.
    while (!transfer.Done()) {
      ASSERT_EQ(transfer.SendNextPiece([&](const std::uint8_t* p, int n) {
        pieces.push_back(n);
        sent.insert(sent.end(), p, p + n);
        // Returning n tells the transfer the whole piece was taken.
        return n;
      }),
                CFileTransfer::PieceResult::Sent);
      progress.push_back(transfer.ProgressPercent());
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(sent, bytes);
    EXPECT_EQ(transfer.ProgressPercent(), c.length == 0 ? 0 : 100);
  }
}

// A piece the connection does not take whole ends the transfer there; the
// bytes before it count as sent.
TEST(FileTransferPieces, ShortWriteStops) {
  TestEnv store("transfer");
  const auto path = store.Dir() / "file.bin";
  std::ofstream(path, std::ios::binary) << std::string(9000, 'x');
  CFileTransfer transfer;
  ASSERT_TRUE(transfer.Open(path.string()));
  auto whole = [](const std::uint8_t*, int n) { return n; };
  ASSERT_EQ(transfer.SendNextPiece(whole), CFileTransfer::PieceResult::Sent);
  // Taking one byte less than offered counts as a short write, so only the first 4096 bytes stay
  // counted as sent.
  EXPECT_EQ(transfer.SendNextPiece([](const std::uint8_t*, int n) { return n - 1; }),
            CFileTransfer::PieceResult::WriteShort);
  EXPECT_EQ(transfer.Sent(), 4096);
  EXPECT_FALSE(transfer.Done());

  // A file that shrank after it was opened cannot give its last piece.
  std::filesystem::resize_file(path, 5000);
  // The next piece needs bytes 4096 to 8191, but only 904 remain after the cut to 5000.
  EXPECT_EQ(transfer.SendNextPiece(whole), CFileTransfer::PieceResult::ReadFailed);
}

// Only regular files that can be read are opened; read-only ones are.
TEST(FileTransferPieces, OpensReadableFilesOnly) {
  TestEnv store("transfer");
  const auto path = store.Dir() / "read-only.bin";
  std::ofstream(path) << "abc";
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  CFileTransfer transfer;
  EXPECT_TRUE(transfer.Open(path.string()));
  EXPECT_EQ(transfer.Length(), 3);
  EXPECT_FALSE(transfer.Open((store.Dir() / "missing.bin").string()));
  EXPECT_FALSE(transfer.IsOpen());
  // A directory is refused, and so is a device that is not a regular file.
  EXPECT_FALSE(transfer.Open(store.Dir().string()));
  EXPECT_FALSE(transfer.Open("/dev/zero"));
}

// The whole file goes through the device connection to the printer, as it
// is, with the progress after each piece; a raised stop sends nothing more.
class FileTransferSend : public PrinterTest {};

TEST_F(FileTransferSend, SendsThroughTheConnectionUntilStopped) {
  StartSimulator(Transport::Tcp, {});
  ASSERT_TRUE(util_.Dev().Open());
  std::string bytes(9000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  const auto path = env_.Dir() / "file.bin";
  std::ofstream(path, std::ios::binary) << bytes;

  CFileTransfer transfer;
  ASSERT_TRUE(transfer.Open(path.string()));
  std::vector<int> progress;
  const auto hear = [&progress](int percent) { progress.push_back(percent); };
  // A null stop pointer means nothing can stop the sending.
  EXPECT_EQ(transfer.SendAll(util_.Dev(), nullptr, hear), CFileTransfer::PieceResult::Sent);
  EXPECT_EQ(progress, (std::vector<int>{45, 91, 100}));
  // The simulator takes the bytes on its own time, so this waits up to 5000 ms for all 9000.
  ASSERT_TRUE(sim_->WaitForReceived(bytes.size(), 5000));
  const std::vector<std::uint8_t> received = sim_->Received();
  EXPECT_EQ(std::string(received.begin(), received.end()), bytes);

  // Raised before the call, so not even the first piece is written.
  const std::atomic<bool> stop{true};
  progress.clear();
  ASSERT_TRUE(transfer.Open(path.string()));
  EXPECT_EQ(transfer.SendAll(util_.Dev(), &stop, hear), CFileTransfer::PieceResult::WriteShort);
  EXPECT_EQ(transfer.Sent(), 0);
  EXPECT_TRUE(progress.empty());
}

}  // namespace
