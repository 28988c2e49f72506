/*
 * Table-driven check of the simulator's command framing: MatchCommand gets a byte buffer and
 * reports None when the bytes cannot start a known command, Partial when more bytes are needed and
 * Complete with the command's length otherwise. The cases walk through each command family (GS I,
 * GS ( E, GS ( L, GS 8 L, BS M, the statistic prefix, the BS ^ S track write, US US Bluetooth and
 * track settings, ESC M I) with complete, cut-short and malformed variants. Bytes, B, Text and Cat
 * from RawClient build the buffers.
 */
#include <gtest/gtest.h>

#include "tests/simulator/RawClient.h"
#include "tools/printer-sim/src/CommandMatcher.h"

using namespace simtest;
using printersim::CommandKind;
using printersim::MatchCommand;
using printersim::MatchStatus;

namespace {

struct Case {
  const char* name;
  Bytes bytes;
  MatchStatus status;
  // Checked only for Complete cases; for None and Partial the table holds 0.
  size_t length;  // for Complete
};

// Some worked lengths. "GS I" with a trailing 0x99 is Complete at 3, so bytes after a command are
// not counted. "GS ( L list" has a count of 4 after its 5-byte header, giving 9. "Bluetooth write"
// is 5 prefix bytes plus "5183", CR, "MX-Elm" and CR, giving 17. "track 1 setting" is 4 prefix
// bytes plus 15 digits, giving 19. An empty buffer is Partial, not None.
TEST(CommandMatcher, FramesEachCommandFamily) {
  const Case cases[] = {
      {"empty", {}, MatchStatus::Partial, 0},
      {"plain data", Text("x"), MatchStatus::None, 0},
      {"GS alone", B({0x1D}), MatchStatus::Partial, 0},
      {"GS I", B({0x1D, 0x49, 0x43, 0x99}), MatchStatus::Complete, 3},
      {"GS other", B({0x1D, 0x56}), MatchStatus::None, 0},
      {"GS ( E read switch", B({0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x01}), MatchStatus::Complete, 7},
      {"GS ( E cut in count", B({0x1D, 0x28, 0x45, 0x02}), MatchStatus::Partial, 0},
      {"GS ( E empty body", B({0x1D, 0x28, 0x45, 0x00, 0x00}), MatchStatus::Complete, 5},
      {"switch write, count 0B", Cat({B({0x1D, 0x28, 0x45, 0x0B, 0x00, 0x03, 0x01}), Text("00001100"), B({0x1D})}),
       MatchStatus::Complete, 15},
      {"switch write, count 0A", Cat({B({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x01}), Text("0000110")}),
       MatchStatus::Partial, 0},
      {"GS ( X", B({0x1D, 0x28, 0x58}), MatchStatus::None, 0},
      {"GS ( L list", B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43}), MatchStatus::Complete, 9},
      {"GS 8 L 1x1", B({0x1D, 0x38, 0x4C, 0x01, 0, 0, 0, 0x30, 0x43, 0x34, 'A', 'B', 1, 8, 0, 1, 0, 0x31, 0x80}),
       MatchStatus::Complete, 19},
      {"GS 8 L counting its parameters",
       B({0x1D, 0x38, 0x4C, 0x0C, 0, 0, 0, 0x30, 0x43, 0x34, 'A', 'B', 1, 8, 0, 1, 0, 0x31, 0x80}),
       MatchStatus::Complete, 19},
      {"GS 8 L without planes", B({0x1D, 0x38, 0x4C, 0x01, 0, 0, 0, 0x30, 0x43, 0x34, 'A', 'B', 0, 8, 0, 1, 0}),
       MatchStatus::None, 0},
      {"GS 8 L raster still coming", B({0x1D, 0x38, 0x4C, 0x02, 0, 0, 0, 0x30, 0x43, 0x34, 'A', 'B', 1, 16, 0, 1, 0}),
       MatchStatus::Partial, 0},
      {"track codes read", B({0x08, 0x4D, 0x53, 0x02, 0x00, 0x34, 0x31}), MatchStatus::Complete, 7},
      {"BS M other", B({0x08, 0x4D, 0x54}), MatchStatus::None, 0},
      {"statistic", B({0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01, 'h'}), MatchStatus::Complete, 7},
      {"button statistic waits for its second byte", B({0x08, 0x0E, 0x53, 0x23, 0x1E, 0x01, 'b'}), MatchStatus::Partial,
       0},
      {"statistic prefix broken", B({0x08, 0x0E, 0x53, 0x24}), MatchStatus::None, 0},
      {"track setting write", Cat({B({0x08, 0x5E, 0x53, 0x01, 0x02, 0x57, 0x01}), Text("ab")}), MatchStatus::Complete,
       9},
      {"Bluetooth read", B({0x1F, 0x1F, 0x69, 'k'}), MatchStatus::Complete, 4},
      {"Bluetooth write", Cat({B({0x1F, 0x1F, 0x70, '1', '2'}), Text("5183"), B({0x0D}), Text("MX-Elm"), B({0x0D})}),
       MatchStatus::Complete, 17},
      {"Bluetooth write without its second CR", Cat({B({0x1F, 0x1F, 0x70, '1', '2', 0x0D}), Text("MX")}),
       MatchStatus::Partial, 0},
      {"Bluetooth write with a runaway name", Cat({B({0x1F, 0x1F, 0x70, '1', '2', 0x0D}), Bytes(70, 'n')}),
       MatchStatus::None, 0},
      {"track 1 setting", Cat({B({0x1F, 0x1F, 0x05, 0x05}), Text("123456789012345")}), MatchStatus::Complete, 19},
      {"US US other", B({0x1F, 0x1F, 0x33}), MatchStatus::None, 0},
      {"reader mode", B({0x1B, 0x4D, 0x49}), MatchStatus::Complete, 3},
      {"ESC other", B({0x1B, 0x40}), MatchStatus::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is passed as pointer and size, so the empty case hands over a zero size.
    auto m = MatchCommand(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(m.status, c.status);
    if (c.status == MatchStatus::Complete) {
      EXPECT_EQ(m.length, c.length);
    }
  }
}

}  // namespace
