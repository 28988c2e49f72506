/*
 * Checks that dotted IPv4 text is validated and converted, and that interfaces are filtered down
 * to those usable for broadcast. It also reads the machine's own interface list and pings through
 * the ICMP helper. Expected addresses come from inet_pton, so they are in network byte order like
 * the helper's results.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "discovery/IcmpHelper.h"
#include "discovery/NetHelper.h"
#include "platform/Socket.h"

namespace {

// Expected values from the system's strict converter (no leading zeros).
std::uint32_t Addr(const char* text) {
  in_addr a{};
  // inet_pton returns 1 only for a whole valid address; anything else maps to kAddressNone, the
  // value ToAddress must give for refused text.
  return ::inet_pton(AF_INET, text, &a) == 1 ? a.s_addr : platform::kAddressNone;
}

// The check and the conversion read the one dotted form (its own table is in
// the foundation tests); what passes the check always converts.
TEST(NetHelper, DottedAddressCheckAndConversion) {
  struct Case {
    const char* text;
    bool valid;
    std::uint32_t address;  // expected ToAddress
  };
  const Case cases[] = {
      {"1.2.3.4", true, Addr("1.2.3.4")},
      {"10.0.0.5", true, Addr("10.0.0.5")},
      {"1.2.3", false, platform::kAddressNone},
      {"1.2.3.256", false, platform::kAddressNone},
      {"1.2.3.4.5", false, platform::kAddressNone},
      // Once passed with an empty or unread piece, then connected to all ones.
      {"1..2.3.4", false, platform::kAddressNone},
      {"1a.2.3.4", false, platform::kAddressNone},
      {"-1.2.3.4", false, platform::kAddressNone},
      // Leading zeros are decimal in the check and the conversion alike.
      {"017.0.0.1", true, Addr("17.0.0.1")},
      {"010.000.0.05", true, Addr("10.0.0.5")},
      {"4294967297.0.0.1", false, platform::kAddressNone},
      {"printer", false, platform::kAddressNone},
      {"", false, platform::kAddressNone},
  };
  // Each text goes through both IsValidAddress and ToAddress, so refused text must also convert to
  // kAddressNone; 4294967297 is 2^32 + 1, which would read as 1 if cut to 32 bits, and must still
  // be refused.
  for (const Case& c : cases) {
    EXPECT_EQ(CNetHelper::IsValidAddress(c.text), c.valid) << c.text;
    EXPECT_EQ(CNetHelper::ToAddress(c.text), c.address) << c.text;
  }
  const std::uint32_t a = CNetHelper::ToAddress("1.2.3.4");
  std::uint8_t bytes[4];
  std::memcpy(bytes, &a, 4);
  // Byte 0 holding 1 shows the first dotted piece lands in the lowest byte in memory.
  EXPECT_EQ(bytes[0], 1);  // network byte order
  EXPECT_EQ(bytes[3], 4);
}

TEST(NetHelper, KeepsOnlyUpBroadcastInterfacesWithARealAddress) {
  using platform::NetInterface;
  constexpr std::uint32_t kUpBc = platform::kIfUp | platform::kIfBroadcast;
  const std::vector<NetInterface> all = {
      {"lo", platform::kIfUp | platform::kIfLoopback, Addr("127.0.0.1"), 0},
      {"lo-bc", kUpBc | platform::kIfLoopback, Addr("127.0.0.1"), Addr("127.255.255.255")},
      {"down", platform::kIfBroadcast, Addr("10.1.0.2"), Addr("10.1.255.255")},
      {"unplugged", kUpBc, 0, 0},
      {"ppp0", platform::kIfUp | platform::kIfPointToPoint, Addr("10.64.0.1"), 0},
      {"lo2", kUpBc, Addr("127.0.0.2"), Addr("127.255.255.255")},
      {"eth0", kUpBc | platform::kIfMulticast, Addr("192.168.1.20"), Addr("192.168.1.255")},
  };
  const std::vector<NetInterfaceRecord> kept = CNetHelper::SelectBroadcastInterfaces(all);
  ASSERT_EQ(kept.size(), 2u);
  std::uint32_t address = 0;
  std::uint32_t broadcast = 0;
  std::memcpy(&address, kept[0].address, 4);
  EXPECT_EQ(address, Addr("127.0.0.2"));
  std::memcpy(&address, kept[1].address, 4);
  std::memcpy(&broadcast, kept[1].broadcast, 4);
  EXPECT_EQ(address, Addr("192.168.1.20"));
  EXPECT_EQ(broadcast, Addr("192.168.1.255"));
  // Flags are copied through unchanged, multicast bit included.
  EXPECT_EQ(kept[1].flags, kUpBc | platform::kIfMulticast);

  // Neither a loopback interface nor an address-less one yields an entry on its own.
  EXPECT_TRUE(CNetHelper::SelectBroadcastInterfaces({all[0], all[3]}).empty());
}

TEST(NetHelper, ListsTheComputersInterfaces) {
  // A null list asks only for the count, which a filled list must then match; every entry must be
  // up, broadcast-capable and neither zero nor loopback.
  const int count = CNetHelper::GetNetworkInterfaceList(nullptr);
  std::vector<NetInterfaceRecord> list;
  EXPECT_EQ(CNetHelper::GetNetworkInterfaceList(&list), count);
  ASSERT_EQ(static_cast<int>(list.size()), count);
  for (const NetInterfaceRecord& r : list) {
    std::uint32_t address = 0;
    std::memcpy(&address, r.address, 4);
    EXPECT_NE(address, 0u);
    EXPECT_NE(address, platform::LoopbackAddress());
    EXPECT_EQ(r.flags & (platform::kIfUp | platform::kIfBroadcast), platform::kIfUp | platform::kIfBroadcast);
  }
}

TEST(IcmpHelper, PingsLoopback) {
  CIcmpHelper icmp("127.0.0.1");
  const platform::EchoReply reply = icmp.SendEcho(2000);
  // Opening an ICMP socket can need privileges or a kernel setting, so a system without one skips
  // rather than fails.
  if (reply.result == platform::EchoResult::Unavailable) GTEST_SKIP() << "no ICMP socket on this system";
  ASSERT_EQ(reply.result, platform::EchoResult::Reply);
  EXPECT_EQ(reply.from, platform::LoopbackAddress());
  EXPECT_GE(reply.roundTripMs, 0);
}

TEST(IcmpHelper, RefusesWhatIsNoAddress) {
  // A host name is not resolved: text that is not a dotted address gives Error.
  EXPECT_EQ(CIcmpHelper("printer").SendEcho(100).result, platform::EchoResult::Error);
}

}  // namespace
