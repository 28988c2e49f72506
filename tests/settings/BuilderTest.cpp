/*
 * Checks the command builders CTrvPosConfig and CMobileConfig byte for byte. One table runs every
 * operation against both classes and compares the appended bytes and the returned count. Separate
 * tests cover appending without clearing, the mobile class's own Track 1 form, where the Bluetooth
 * PIN sits in the buffer, and the parsers for Bluetooth and track code replies. Expected bytes are
 * hex text in which quoted runs stand for their characters; Hex turns them into bytes. Both sides
 * go through ToHex, so a mismatch shows as readable hex.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Hex.h"
#include "settings/MobileConfig.h"
#include "settings/TrvPosConfig.h"

namespace {

// One operation run against both builders. op takes a CTrvPosConfig&, so the same lambda also
// serves CMobileConfig, and each class has its own expected bytes and returned count.
struct BuilderCase {
  const char* name;
  std::function<int(CTrvPosConfig&)> op;
  const char* posBytes;  // what CTrvPosConfig appends
  int posResult;
  const char* mobileBytes;  // what CMobileConfig appends
  int mobileResult;
};

// The returned count is not always the appended length: for the track settings it is the seven
// fixed bytes before the text, so "AB" appends nine bytes and returns 7. An empty mobile column
// with result 0 marks an operation CMobileConfig is expected to leave out.
const BuilderCase kCases[] = {
    {"RequestModelName", [](CTrvPosConfig& b) { return b.RequestModelName(); }, "1D 49 43", 3, "1D 49 43", 3},
    {"RequestFirmwareVersion", [](CTrvPosConfig& b) { return b.RequestFirmwareVersion(); }, "1D 49 41", 3, "1D 49 41",
     3},
    {"RequestMakerName", [](CTrvPosConfig& b) { return b.RequestMakerName(); }, "1D 49 42", 3, "1D 49 42", 3},
    {"RequestPrinterInfoE", [](CTrvPosConfig& b) { return b.RequestPrinterInfoE(); }, "1D 49 45", 3, "1D 49 45", 3},
    {"RequestTrack1Setting", [](CTrvPosConfig& b) { return b.RequestTrack1Setting(); }, "08 5E 53 01 01 52 01", 7,
     "1F 1F 06 05", 4},
    {"RequestTrack2Setting", [](CTrvPosConfig& b) { return b.RequestTrack2Setting(); }, "08 5E 53 02 01 52 01", 7, "",
     0},
    {"RequestTrack3Setting", [](CTrvPosConfig& b) { return b.RequestTrack3Setting(); }, "08 5E 53 03 01 52 01", 7, "",
     0},
    {"SetTrack1Setting", [](CTrvPosConfig& b) { return b.SetTrack1Setting("AB", true); }, "08 5E 53 01 02 57 01 \"AB\"",
     7, "08 5E 53 01 02 57 01 \"AB\"", 7},
    {"SetTrack2Setting", [](CTrvPosConfig& b) { return b.SetTrack2Setting("XYZ", false); },
     "08 5E 53 02 03 57 00 \"XYZ\"", 7, "", 0},
    {"SetTrack3Setting", [](CTrvPosConfig& b) { return b.SetTrack3Setting("", true); }, "08 5E 53 03 00 57 01", 7, "",
     0},
    {"EnableTrack1", [](CTrvPosConfig& b) { return b.EnableTrack1(true); }, "08 5E 53 01 00 45 01", 7, "", 0},
    {"EnableTrack2", [](CTrvPosConfig& b) { return b.EnableTrack2(false); }, "08 5E 53 02 00 45 00", 7, "", 0},
    {"EnableTrack3", [](CTrvPosConfig& b) { return b.EnableTrack3(true); }, "08 5E 53 03 00 45 01", 7, "", 0},
    {"RequestBtDeviceName", [](CTrvPosConfig& b) { return b.RequestBtDeviceName(); }, "1F 1F 69 64", 4, "1F 1F 69 64",
     4},
    {"RequestBtMode", [](CTrvPosConfig& b) { return b.RequestBtMode(); }, "1F 1F 69 6D", 4, "1F 1F 69 6D", 4},
    {"RequestBtPinCode", [](CTrvPosConfig& b) { return b.RequestBtPinCode(); }, "1F 1F 69 6B", 4, "1F 1F 69 6B", 4},
    {"RequestBtSecurity", [](CTrvPosConfig& b) { return b.RequestBtSecurity(); }, "1F 1F 69 73", 4, "1F 1F 69 73", 4},
    {"RequestBtConnectionMode", [](CTrvPosConfig& b) { return b.RequestBtConnectionMode(); }, "1F 1F 69 63", 4,
     "1F 1F 69 63", 4},
    {"SetBluetoothInfo", [](CTrvPosConfig& b) { return b.SetBluetoothInfo("MX-Alder", "0000", 1, 2); },
     "1F 1F 70 31 32 \"0000\" 0D 4D 58 2D 41 6C 64 65 72 0D", 19,
     "1F 1F 70 31 32 \"0000\" 0D 4D 58 2D 41 6C 64 65 72 0D", 19},
    {"RequestStatisticCover", [](CTrvPosConfig& b) { return b.RequestStatisticCover(); }, "08 0E 53 23 1E 01 63", 7,
     "08 0E 53 23 1E 01 63", 7},
    {"RequestStatisticMotor", [](CTrvPosConfig& b) { return b.RequestStatisticMotor(); }, "08 0E 53 23 1E 01 66", 7,
     "08 0E 53 23 1E 01 66", 7},
    {"RequestStatisticHead", [](CTrvPosConfig& b) { return b.RequestStatisticHead(); }, "08 0E 53 23 1E 01 68", 7,
     "08 0E 53 23 1E 01 68", 7},
};

TEST(Builders, EveryOperationAppendsItsBytes) {
  for (const BuilderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh builder per case, so the bytes compared are only those this one operation appended.
    CTrvPosConfig pos;
    EXPECT_EQ(c.op(pos), c.posResult);
    EXPECT_EQ(ToHex(Bytes(pos.GetBytes(), pos.GetLength())), ToHex(Hex(c.posBytes)));
    CMobileConfig mobile;
    // Where the two columns differ, the call reaches CMobileConfig's own behaviour through the
    // CTrvPosConfig reference.
    EXPECT_EQ(c.op(mobile), c.mobileResult);
    EXPECT_EQ(ToHex(Bytes(mobile.GetBytes(), mobile.GetLength())), ToHex(Hex(c.mobileBytes)));
  }
}

// The buffer keeps all three requests in order: 3 + 7 + 7 bytes, 17 in all.
TEST(Builders, OperationsAppendWithoutClearing) {
  CMobileConfig b;
  b.RequestModelName();
  b.RequestMemorySwitch(116);
  b.RequestTrackCodes(2);
  // The argument 116 appears as the byte 74, and track 2 as the character '2', byte 32.
  EXPECT_EQ(ToHex(Bytes(b.GetBytes(), b.GetLength())), "1D 49 43 1D 28 45 02 00 04 74 08 4D 53 02 00 34 32");
  EXPECT_TRUE(b.GetText().IsEmpty());
}

// At exactly fifteen characters the mobile builder uses its four-byte form and returns 4; one
// character fewer falls back to the shared seven-byte form.
TEST(Builders, MobileTrack1SettingTakesItsOwnFormOnlyForFifteenCharacters) {
  CMobileConfig fifteen;
  EXPECT_EQ(fifteen.SetTrack1Setting("ABCDEFGHIJKLMNO", false), 4);
  EXPECT_EQ(ToHex(Bytes(fifteen.GetBytes(), fifteen.GetLength())), ToHex(Hex("1F 1F 05 05 \"ABCDEFGHIJKLMNO\"")));
  CMobileConfig fourteen;
  // In the shared form 0E is the text length, 14, and 01 is the flag passed as true.
  EXPECT_EQ(fourteen.SetTrack1Setting("ABCDEFGHIJKLMN", true), 7);
  EXPECT_EQ(ToHex(Bytes(fourteen.GetBytes(), fourteen.GetLength())),
            ToHex(Hex("08 5E 53 01 0E 57 01 \"ABCDEFGHIJKLMN\"")));
}

TEST(Builders, BluetoothInfoRemembersWhereThePinIs) {
  CMobileConfig b;
  b.RequestModelName();
  b.SetBluetoothInfo("MX-Fir", "123456", 0, 3);
  // RequestModelName put three bytes first, and the Bluetooth form has five bytes before the PIN,
  // so the PIN starts at 8. The offset counts from the start of the whole buffer, not from the
  // start of this operation.
  EXPECT_EQ(b.PinOffset(), 3 + 5);
  EXPECT_EQ(b.PinLength(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetBytes()) + b.PinOffset(), 6), "123456");
}

TEST(Builders, ParseOperations) {
  CMobileConfig b;
  // A trailing CR LF is ignored, but the value must follow the prefix directly: a missing digit,
  // or any other character there, gives -1.
  EXPECT_EQ(b.ParseBtSecurity("7Bs1\r\n"), 1);
  EXPECT_EQ(b.ParseBtSecurity("7Bs"), -1);
  EXPECT_EQ(b.ParseBtSecurity("7Bsx1"), -1);
  // The connection mode is read with its sign, so a negative value comes back as it is.
  EXPECT_EQ(b.ParseBtConnectionMode("7Bc-2"), -2);
  EXPECT_EQ(b.ParseBtConnectionMode("7Bc3\r"), 3);
  EXPECT_EQ(b.ParseBtDeviceName("MX-Birch\r\n"), "MX-Birch");
  // The prefix is optional, and a CR LF inside the name is dropped as well as one at its end.
  EXPECT_EQ(b.ParseBtDeviceName("7BdMX-\r\nIvy"), "MX-Ivy");
  EXPECT_EQ(b.ParseBtPinCode("7Bk5183\r\n"), "5183");
  EXPECT_EQ(b.ParseBtMode("7Bm2"), "2");
  // Another operation's prefix stays.
  EXPECT_EQ(b.ParseBtPinCode("7Bd1234"), "7Bd1234");
}

// A null start or end means that only the result and the count limits are checked for that case.
struct TrackCase {
  const char* name;
  int track;
  const char* reply;
  bool ok;
  const char* start;
  const char* end;
};

TEST(Builders, ParseTrackCodes) {
  const TrackCase cases[] = {
      {"track 2", 2, "37 81 32 \"START2\" 1F \"END2\" 00", true, "START2", "END2"},
      {"wrong track", 1, "37 81 32 \"START2\" 1F \"END2\" 00", false, "", ""},
      {"no separator", 2, "37 81 32 \"START2END2\" 00", false, nullptr, nullptr},
      {"empty start", 3, "37 81 33 1F \"E\" 00", false, "", "E"},
      // An empty end code is what the card reader dialog may write.
      {"empty end", 2, "37 81 32 \"START2\" 1F 00", true, "START2", ""},
      {"short reply", 1, "37 81 31 1F", false, "", ""},
      {"wrong header", 1, "37 82 31 \"S\" 1F \"E\" 00", false, "", ""},
      {"fifteen characters fit", 1, "37 81 31 \"ABCDEFGHIJKLMNO\" 1F \"E\" 00", true, "ABCDEFGHIJKLMNO", "E"},
      {"sixteen characters refused", 1, "37 81 31 \"ABCDEFGHIJKLMNOP\" 1F \"E\" 00", false, nullptr, nullptr},
      {"long end code refused", 1, "37 81 31 \"S\" 1F \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" 00", false, nullptr, nullptr},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = Hex(c.reply);
    // Counts start at -1. The rows with expected text rely on the parser setting both counts even
    // when it refuses, as the empty strings of the failing rows show.
    std::uint8_t start[16] = {};
    std::uint8_t end[16] = {};
    int startCount = -1;
    int endCount = -1;
    // 16 is the buffer size; the fifteen-character limit applies to the start and end codes alike.
    EXPECT_EQ(CMobileConfig::ParseTrackCodes(c.track, reply.data(), static_cast<int>(reply.size()), start, startCount,
                                             end, endCount, 16),
              c.ok);
    if (c.start) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(start), startCount), c.start);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(end), endCount), c.end);
    }
    // These limits are checked in every case, refused ones included.
    EXPECT_LE(startCount, 15);
    EXPECT_LE(endCount, 15);
  }
}

}  // namespace
