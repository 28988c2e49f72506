/*
 * Tests the lookup tables behind the settings pages: density positions, codes and percentages; the
 * serial list positions and values; and which features a model or firmware class allows.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "settings/SettingsRules.h"

namespace {

TEST(SettingsRules, DensityListOrder) {
  // Position, code and percentage of every entry, as the page lists them.
  const int codes[kDensityEntries] = {3, 5, 0, 1, 2, 4, 6, 7};
  // Percent falls by 10 for each position while the codes are out of order; position 0 is code 3
  // at 150%.
  const int percents[kDensityEntries] = {150, 140, 130, 120, 110, 100, 90, 80};
  for (int at = 0; at < kDensityEntries; ++at) {
    EXPECT_EQ(DensityCodeAt(at), codes[at]) << at;
    EXPECT_EQ(DensityPosition(codes[at]), at) << at;
    EXPECT_EQ(DensityPercent(codes[at]), percents[at]) << at;
    EXPECT_EQ(DensityCode(percents[at]), codes[at]) << at;
  }
  // Out-of-range positions and codes give -1 from both lookups.
  for (int outside : {-1, 8, 100}) {
    EXPECT_EQ(DensityCodeAt(outside), -1) << outside;
    EXPECT_EQ(DensityPosition(outside), -1) << outside;
  }
}

TEST(SettingsRules, SerialListPositions) {
  const struct {
    int value;
    int baud, dataBits, parity, stopBits;
  } cases[] = {
      {2400, 0, 1, 2, 1}, {115200, 6, 1, 2, 1}, {14400, 3, 1, 2, 1}, {7, 3, 0, 2, 1},
      {0, 3, 1, 0, 1},    {1, 3, 1, 1, 0},      {2, 3, 1, 2, 1},     {-1, 3, 1, 2, 1},
  };
  // One value is looked up in all four lists; a value absent from a list lands on a default
  // position. For example, 7 gives data bits 0 but baud 3, and 1 gives parity 1 and stop bits 0.
  for (const auto& c : cases) {
    EXPECT_EQ(BaudPosition(c.value), c.baud) << c.value;
    EXPECT_EQ(DataBitsPosition(c.value), c.dataBits) << c.value;
    EXPECT_EQ(ParityPosition(c.value), c.parity) << c.value;
    EXPECT_EQ(StopBitsPosition(c.value), c.stopBits) << c.value;
  }
  for (std::size_t at = 0; at < std::size(kBaudRates); ++at) {
    EXPECT_EQ(BaudPosition(kBaudRates[at]), static_cast<int>(at));
    EXPECT_EQ(BaudAt(static_cast<int>(at)), kBaudRates[at]);
  }
  // Back from a position to the value the pages hand back.
  EXPECT_EQ(BaudAt(-1), -1);
  // One past the last baud position gives -1, like -1 itself.
  EXPECT_EQ(BaudAt(static_cast<int>(std::size(kBaudRates))), -1);
  EXPECT_EQ(DataBitsAt(0), 7);
  EXPECT_EQ(DataBitsAt(1), 8);
  // Flow control position 0 hands back 1 and position 1 hands back 2.
  EXPECT_EQ(FlowControlAt(0), 1);
  EXPECT_EQ(FlowControlAt(1), 2);
}

TEST(SettingsRules, WhatAModelAllows) {
  // The two features vary on their own: Fir has both, Ivy only the fixed double-byte mode, Elm
  // only the card reader and Hazel neither.
  for (ModelId model : {ModelFir, ModelIvy}) EXPECT_TRUE(DoubleByteFixed(model)) << model;
  for (ModelId model : {ModelHazel, ModelIvy}) EXPECT_FALSE(HasCardReader(model)) << model;
  for (ModelId model : {ModelElm, ModelHazel}) EXPECT_FALSE(DoubleByteFixed(model)) << model;
  for (ModelId model : {ModelElm, ModelFir}) EXPECT_TRUE(HasCardReader(model)) << model;
  // Tear-off depends on the firmware class, not the model.
  EXPECT_TRUE(HasTearOff(FirmwareClassNew));
  EXPECT_FALSE(HasTearOff(101001));
}

}  // namespace
