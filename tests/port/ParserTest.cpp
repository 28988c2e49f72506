/*
 * Checks how the two receive parsers sort incoming bytes into per-device queues. CPrinterParser
 * passes raw bytes to each enabled device and can divert a status pattern into a separate queue,
 * even when the pattern is split across two Append calls. CHubioParser reads framed packets of a
 * 6-byte header and payload, routes each to the device in its header, and holds a packet cut by
 * the block end until the rest arrives. Trace channel 7 is registered only where a test counts log
 * lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/HubioParser.h"
#include "port/PrinterParser.h"
#include "tests/port/PortTestEnv.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the queue's current contents so they can be compared with an expected byte list in one
// check.
Bytes Queued(CTRVQueue* q) {
  return Bytes(q->GetData(), q->GetData() + q->GetLength());
}

// Builds a packet: three fixed bytes, the device byte, a big-endian 16-bit length, then the
// payload. A non-negative counted replaces the true length, so control packets can declare fewer
// bytes than they carry; for example, counted 4 with a 5-byte payload gives length bytes 0x00
// 0x04.
Bytes Packet(int device, const Bytes& payload, int counted = -1) {
  const int n = counted >= 0 ? counted : static_cast<int>(payload.size());
  Bytes p = {0x54,
             0x52,
             0x56,
             static_cast<std::uint8_t>(device),
             static_cast<std::uint8_t>(n >> 8),
             static_cast<std::uint8_t>(n & 0xFF)};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

TEST(PrinterParser, OnlyEnabledDevicesGetBytes) {
  porttest::Env env;
  CTraceLog::Register(7, 1, "PortCom");
  CPrinterParser parser(7);
  const Bytes block = {0x5F, 0x41, 0x00};
  parser.Append(block.data(), 3);
  // DataQueue(0) already exists before the device is enabled; only the bytes are dropped.
  EXPECT_EQ(parser.DataQueue(0)->GetLength(), 0);  // device 0 not enabled yet: dropped

  ASSERT_TRUE(parser.SetUseDevice(0, true));
  parser.Append(block.data(), 3);
  // Only the first 2 bytes are taken, so Append honours its length argument rather than the
  // buffer's size.
  parser.Append(block.data(), 2);
  EXPECT_EQ(Queued(parser.DataQueue(0)), (Bytes{0x5F, 0x41, 0x00, 0x5F, 0x41}));

  EXPECT_FALSE(parser.SetUseDevice(256, true));
  EXPECT_FALSE(parser.SetUseDevice(-1, true));
  EXPECT_EQ(parser.DataQueue(256), nullptr);
  // The three out-of-range calls above leave exactly two matching log lines.
  EXPECT_EQ(env.CountLog("PortCom", "over deviceId"), 2);
  CTraceLog::Unregister(7);
}

TEST(PrinterParser, StatusSeparationAcrossBlocks) {
  CPrinterParser parser(7);
  parser.SetUseDevice(0, true);
  parser.SetStatusSeparation(0, true);
  // data 41, a status block split over two blocks, a broken match (14 00 then 41).
  const Bytes first = {0x41, 0x14, 0x00};
  const Bytes second = {0x00, 0x0F, 0x14, 0x00, 0x41};
  parser.Append(first.data(), 3);
  parser.Append(second.data(), 5);
  // The unfinished match 14 00 followed by 41 is given back to the data queue in its original
  // order.
  EXPECT_EQ(Queued(parser.DataQueue(0)), (Bytes{0x41, 0x14, 0x00, 0x41}));
  EXPECT_EQ(Queued(parser.StatusQueue(0)), (Bytes{0x14, 0x00, 0x00, 0x0F}));
}

TEST(HubioParser, PacketsGoToTheirDevices) {
  CHubioParser parser(7);
  Bytes block = Packet(3, {0x01, 0x02});
  const Bytes four = Packet(4, {0x09});
  block.insert(block.end(), four.begin(), four.end());
  parser.Append(block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(Queued(parser.DataQueue(3)), (Bytes{0x01, 0x02}));
  EXPECT_EQ(Queued(parser.DataQueue(4)), (Bytes{0x09}));
  // Zero pending means no partial packet is held after two whole packets.
  EXPECT_EQ(parser.PendingLength(), 0);
}

TEST(HubioParser, PacketCutByTheBlockEndWaitsForTheRest) {
  porttest::Env env;
  CTraceLog::Register(7, 1, "PortCom");
  CHubioParser parser(7);
  const Bytes p = Packet(5, {0x10, 0x11, 0x12, 0x13});
  // The cuts fall inside the header (2), inside the length field (5) and inside the payload (8),
  // since the header is 6 bytes.
  for (std::size_t cut : {std::size_t{2}, std::size_t{5}, std::size_t{8}}) {
    SCOPED_TRACE(cut);
    // The queue is cleared so that each cut is checked on its own delivery.
    parser.DataQueue(5)->Clear();
    parser.Append(p.data(), static_cast<int>(cut));
    EXPECT_EQ(parser.DataQueue(5)->GetLength(), 0);
    parser.Append(p.data() + cut, static_cast<int>(p.size() - cut));
    EXPECT_EQ(Queued(parser.DataQueue(5)), (Bytes{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(parser.PendingLength(), 0);
  }
  // Each incomplete block logs at least once while the parser waits for the rest.
  EXPECT_GE(env.CountLog("PortCom", "Invalid length"), 3);
  CTraceLog::Unregister(7);
}

// Control packets (device 0) carry a command byte the length leaves out;
// both walks count it, so a packet after a control packet is found.
TEST(HubioParser, ControlPackets) {
  struct Seen {
    int command = 0, device = 0, code = 0;
  };
  // Static because the listener lambda captures nothing and can only reach a variable with static
  // storage.
  static Seen seen;
  CHubioParser parser(7);
  parser.SetStateListener(6, [](int c, int d, int k) { seen = {c, d, k}; });

  Bytes block = Packet(0, {0x73, 0x02, 0x00, 0xAA, 0xBB}, 4);  // 's': data for device 2
  const Bytes state = Packet(0, {0x74, 0x06, 0x04}, 2);        // 't': device 6 state 4
  const Bytes other = Packet(0, {0x5F, 0x41, 0x00}, 2);        // anything else: data for 0
  const Bytes after = Packet(9, {0x33});
  for (const Bytes* b : {&state, &other, &after}) block.insert(block.end(), b->begin(), b->end());
  parser.Append(block.data(), static_cast<int>(block.size()));

  EXPECT_EQ(Queued(parser.DataQueue(2)), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(Queued(parser.DataQueue(0)), (Bytes{0x5F, 0x41, 0x00}));
  EXPECT_EQ(Queued(parser.DataQueue(9)), (Bytes{0x33}));
  // 116 is the state packet's command byte 0x74. Its raw state 4 maps to 1203, as in the
  // StateCodes table below.
  EXPECT_EQ(seen.command, 116);
  EXPECT_EQ(seen.device, 0);
  EXPECT_EQ(seen.code, 1203);
  EXPECT_EQ(parser.PendingLength(), 0);
}

TEST(HubioParser, StateCodes) {
  // Different raw values can share a code: 4 and 6 both give 1203, and 3 and 255 both give 1204.
  const std::pair<int, int> cases[] = {{0, 1200}, {1, 1201}, {2, 1202}, {3, 1204}, {4, 1203}, {6, 1203}, {255, 1204}};
  for (const auto& [raw, code] : cases) EXPECT_EQ(CHubioParser::StateCode(static_cast<std::uint8_t>(raw)), code);
}

}  // namespace
