/*
 * Tests CCommonVmsm's conversion between record fields and the eight characters of each printer
 * switch. It also covers the radio interface codes, the statistic counter read from a reply, and
 * BuildFactoryBlock checked byte for byte against FactoryBlocks.h.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "FactoryBlocks.h"
#include "Hex.h"
#include "link/Models.h"
#include "settings/CommonVmsm.h"

namespace {

// Reads exactly eight bytes as text, with no NUL needed.
std::string Chars(const std::uint8_t c[8]) {
  return std::string(reinterpret_cast<const char*>(c), 8);
}

// Lets string literals stand for received switch bytes; DecodeSwitch reads eight of them.
const std::uint8_t* AsChars(const char* text) {
  return reinterpret_cast<const std::uint8_t*>(text);
}

// Writing: record values -> the eight characters of the switch.
struct EncodeCase {
  const char* name;
  int number;
  std::function<void(CCommonVmsm&)> set;
  const char* chars;
};

// In the expected strings, '2' fills each character that the switch's fields do not set, and an
// unknown switch gives all eight. Power-off is seven binary digits after c1: 90 gives "1011010".
// Trigger t is written as t+1 in four digits: 6 gives "0111".
TEST(SwitchCodec, Encoding) {
  const EncodeCase cases[] = {
      {"sw1 top speed, double-byte, density 4", 1,
       [](CCommonVmsm& e) {
         e.m_speed = 0;
         e.m_charMode = 1;
         e.m_density = 4;
       },
       "22201100"},
      {"sw1 50 mm/s, density 3", 1,
       [](CCommonVmsm& e) {
         e.m_speed = 1;
         e.m_density = 3;
       },
       "22210011"},
      {"sw1 density 7", 1, [](CCommonVmsm& e) { e.m_density = 7; }, "22200111"},
      {"sw2 code page 41", 2, [](CCommonVmsm& e) { e.m_codePage = 41; }, "01001122"},
      {"sw2 code page 63", 2, [](CCommonVmsm& e) { e.m_codePage = 63; }, "11111122"},
      {"sw5 power-off 90", 5, [](CCommonVmsm& e) { e.m_timeOff = 90; }, "21011010"},
      {"sw5 power-off 15", 5, [](CCommonVmsm& e) { e.m_timeOff = 15; }, "20001111"},
      {"sw6 power-saving 255", 6, [](CCommonVmsm& e) { e.m_timeSave = 255; }, "11111111"},
      {"sw6 power-saving 10", 6, [](CCommonVmsm& e) { e.m_timeSave = 10; }, "00001010"},
      {"sw7 trigger 6", 7, [](CCommonVmsm& e) { e.m_msr = 6; }, "01112222"},
      {"sw7 trigger 7", 7, [](CCommonVmsm& e) { e.m_msr = 7; }, "10002222"},
      {"sw7 trigger 0", 7, [](CCommonVmsm& e) { e.m_msr = 0; }, "00012222"},
      {"sw8 font 1, sentinel 2", 8,
       [](CCommonVmsm& e) {
         e.m_font = 1;
         e.m_sentinel = 2;
       },
       "21000001"},
      {"sw8 font 2, sentinel 1, label, beeps", 8,
       [](CCommonVmsm& e) {
         e.m_font = 2;
         e.m_sentinel = 1;
         e.m_service = 1;
         e.m_beepLowBat = 1;
         e.m_beepPaper = 1;
       },
       "20111110"},
      {"sw8 font 3 and sentinel 3 written as 00", 8,
       [](CCommonVmsm& e) {
         e.m_font = 3;
         e.m_sentinel = 3;
       },
       "20000000"},
      {"sw116 BLE on", 116, [](CCommonVmsm& e) { e.m_bleMode = 1; }, "00000001"},
      {"sw116 BLE off", 116, [](CCommonVmsm& e) { e.m_bleMode = 0; }, "00000000"},
      {"unknown switch", 3, [](CCommonVmsm&) {}, "22222222"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCommonVmsm e;
    c.set(e);
    std::uint8_t chars[8];
    // EncodeSwitch fills all eight characters of chars.
    e.EncodeSwitch(c.number, chars);
    EXPECT_EQ(Chars(chars), c.chars);
  }
}

// Reading: the eight characters of a reply -> record values.
struct DecodeCase {
  const char* name;
  int number;
  const char* chars;
  std::function<void(const CCommonVmsm&)> check;
};

TEST(SwitchCodec, Decoding) {
  const DecodeCase cases[] = {
      {"sw1 top speed, double-byte on, density 100%", 1, "00001100",
       [](const CCommonVmsm& e) {
         EXPECT_EQ(e.m_speed, 0);
         EXPECT_EQ(e.m_charMode, 1);
         EXPECT_EQ(e.m_density, 4);
       }},
      {"sw1 50 mm/s, density 80%", 1, "11110111",
       [](const CCommonVmsm& e) {
         EXPECT_EQ(e.m_speed, 1);
         EXPECT_EQ(e.m_charMode, 0);
         EXPECT_EQ(e.m_density, 7);
       }},
      {"sw2 code page 41", 2, "01001100", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_codePage, 41); }},
      {"sw2 unused characters ignored", 2, "00011011", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_codePage, 3); }},
      {"sw5 power-off 90, c1 ignored", 5, "11011010", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_timeOff, 90); }},
      {"sw6 power-saving 200", 6, "11001000", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_timeSave, 200); }},
      {"sw7 trigger 6", 7, "01110000", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_msr, 6); }},
      {"sw7 no reader", 7, "00000000", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_msr, -1); }},
      {"sw8 everything set", 8, "01111111",
       [](const CCommonVmsm& e) {
         EXPECT_EQ(e.m_sentinel, 3);
         EXPECT_EQ(e.m_service, 1);
         EXPECT_EQ(e.m_beepLowBat, 1);
         EXPECT_EQ(e.m_beepPaper, 1);
         EXPECT_EQ(e.m_font, 3);
       }},
      {"sw8 dynamic sentinel, font B", 8, "01000001",
       [](const CCommonVmsm& e) {
         EXPECT_EQ(e.m_sentinel, 2);
         EXPECT_EQ(e.m_font, 1);
         EXPECT_EQ(e.m_service, 0);
       }},
      {"sw116 BLE on", 116, "00000001", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_bleMode, 1); }},
      {"sw116 any non-zero c8", 116, "0000000X", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_bleMode, 1); }},
      {"sw116 BLE off", 116, "11111110", [](const CCommonVmsm& e) { EXPECT_EQ(e.m_bleMode, 0); }},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCommonVmsm e;
    // Preset to -9 so a decode that leaves sentinel or font untouched shows up.
    e.m_sentinel = e.m_font = -9;
    // Decoding mirrors the encoding. A trigger of "0111" decodes to 6, while "0000" gives -1 for
    // no reader. For power-off, c1 is skipped and "1011010" reads as 90.
    e.DecodeSwitch(c.number, AsChars(c.chars));
    c.check(e);
  }
}

// Every code page 0 to 63 and trigger 0 to 7 must survive encode then decode, so no two share a
// string.
TEST(SwitchCodec, RoundTripsEveryCodePageAndTrigger) {
  for (int page = 0; page < 64; ++page) {
    CCommonVmsm w;
    w.m_codePage = page;
    std::uint8_t chars[8];
    w.EncodeSwitch(2, chars);
    CCommonVmsm r;
    r.DecodeSwitch(2, chars);
    EXPECT_EQ(r.m_codePage, page);
  }
  for (int trigger = 0; trigger < 8; ++trigger) {
    CCommonVmsm w;
    w.m_msr = trigger;
    std::uint8_t chars[8];
    w.EncodeSwitch(7, chars);
    CCommonVmsm r;
    r.DecodeSwitch(7, chars);
    EXPECT_EQ(r.m_msr, trigger);
  }
}

// Modes 0 to 3 get distinct strings, and 4 and -1 are written like 0.
TEST(SwitchCodec, RadioInterface) {
  const struct {
    int mode;
    const char* written;
  } writes[] = {{0, "00000000"}, {1, "00000001"}, {2, "00000101"}, {3, "00000010"}, {4, "00000000"}, {-1, "00000000"}};
  for (const auto& w : writes) {
    std::uint8_t chars[8];
    CCommonVmsm::EncodeRadioInterface(w.mode, chars);
    EXPECT_EQ(Chars(chars), w.written) << w.mode;
    // Only 0 to 3 are decoded back, since 4 and -1 share mode 0's string.
    if (w.mode >= 0 && w.mode <= 3) {
      EXPECT_EQ(CCommonVmsm::DecodeRadioInterface(chars), w.mode);
    }
  }
  // Decoding also accepts strings the encoder never writes, such as "00000011" for 3.
  EXPECT_EQ(CCommonVmsm::DecodeRadioInterface(AsChars("00000011")), 3);
  EXPECT_EQ(CCommonVmsm::DecodeRadioInterface(AsChars("11111100")), 0);
  EXPECT_EQ(CCommonVmsm::DecodeRadioInterface(AsChars("00000101")), 2);
}

TEST(SwitchCodec, StatisticCounter) {
  // Byte 0 is a leading byte that is skipped; the ten digit characters after it form the count,
  // and zeros in front are harmless.
  EXPECT_EQ(CCommonVmsm::StatisticCounter(Hex("5F 30 30 30 30 30 30 31 32 33 34 00").data()), 1234);
  EXPECT_EQ(CCommonVmsm::StatisticCounter(Hex("5F 00 00 00 00 00 00 00 00 00 00 00").data()), 0);
  // The scan stops at the first NUL from the right.
  EXPECT_EQ(CCommonVmsm::StatisticCounter(Hex("5F 39 39 39 39 39 39 00 32 33 34 00").data()), 234);
  // Ten digits do not overflow.
  EXPECT_EQ(CCommonVmsm::StatisticCounter(Hex("5F 39 39 39 39 39 39 39 39 39 39 00").data()), 9999999999LL);
}

TEST(FactoryBlock, EveryModelByteForByte) {
  for (const FactoryCase& c : kFactory) {
    SCOPED_TRACE(c.name);
    CTRVData block;
    int pinOffset = -1;
    // pinOffset receives where the PIN starts in the block, checked below.
    ASSERT_TRUE(CCommonVmsm::BuildFactoryBlock(c.model, "5183", block, &pinOffset));
    EXPECT_EQ(ToHex(Bytes(block.GetData(), block.GetLength())), FactoryBlockOf(c.switch7, c.name));
    // The four bytes at pinOffset must be the PIN passed in.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()) + pinOffset, 4), "5183");
  }
}

TEST(FactoryBlock, NoBlockForOtherModelValues) {
  // ModelNone, ModelInitial and values outside the table all fail and leave the block empty.
  for (int model : {static_cast<int>(ModelNone), static_cast<int>(ModelInitial), -1, 42}) {
    CTRVData block;
    EXPECT_FALSE(CCommonVmsm::BuildFactoryBlock(model, "5183", block));
    EXPECT_EQ(block.GetLength(), 0);
  }
}

}  // namespace
