/*
 * Round-trips CCommonVmsm's settings through the settings store, each test against a store file of
 * its own. The tests cover defaults on an empty store, saving and reloading every field, the older
 * double-byte value name, values stored with the wrong type, and the factory PIN.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/Registry.h"
#include "link/CommonUtil.h"
#include "platform/SettingsStore.h"
#include "settings/CommonVmsm.h"
#include "tests/support/TestEnv.h"

namespace {

// Each test on a settings store file of its own.
class SettingsStoreFile : public ::testing::Test {
 protected:
  // TestEnv gives each test its own store file, so values written in one test never reach another.
  TestEnv env_{"vmsm"};
};

TEST_F(SettingsStoreFile, EmptyStoreLoadsTheDefaults) {
  CCommonVmsm e;
  // Preset to 77 so each default checked below is shown to be written by LoadSettings.
  e.m_density = e.m_msr = e.m_baud = e.m_dataBits = e.m_flowControl = e.m_codePage = e.m_charMode = 77;
  // An empty store still loads, returning 1.
  EXPECT_EQ(e.LoadSettings(kVelmaraKey), 1);
  EXPECT_EQ(e.m_density, 4);
  EXPECT_EQ(e.m_msr, 6);
  EXPECT_EQ(e.m_baud, 115200);
  EXPECT_EQ(e.m_dataBits, 8);
  EXPECT_EQ(e.m_flowControl, 1);
  for (int v : {e.m_speed, e.m_codePage, e.m_service, e.m_font, e.m_beepPaper, e.m_beepLowBat, e.m_charMode,
                e.m_timeOff, e.m_timeSave, e.m_tearOff, e.m_parity, e.m_sentinel}) {
    EXPECT_EQ(v, 0);
  }
}

TEST_F(SettingsStoreFile, SaveThenLoadRoundTripsEveryStoredValue) {
  CCommonUtil util;
  util.m_firmwareVersion = "V1.02 090216";
  CCommonVmsm saved;
  saved.m_util = &util;
  int v = 1;
  for (int* f :
       {&saved.m_density, &saved.m_speed, &saved.m_codePage, &saved.m_service, &saved.m_font, &saved.m_beepPaper,
        &saved.m_beepLowBat, &saved.m_charMode, &saved.m_timeOff, &saved.m_timeSave, &saved.m_tearOff, &saved.m_msr,
        &saved.m_baud, &saved.m_dataBits, &saved.m_parity, &saved.m_flowControl, &saved.m_sentinel}) {
    *f = v++ * 3;  // every field different and none equal to its default
  }
  EXPECT_EQ(saved.SaveSettings(kVelmaraKey), 1);

  CCommonVmsm loaded;
  loaded.LoadSettings(kVelmaraKey);
  EXPECT_EQ(loaded.m_density, saved.m_density);
  EXPECT_EQ(loaded.m_speed, saved.m_speed);
  EXPECT_EQ(loaded.m_codePage, saved.m_codePage);
  EXPECT_EQ(loaded.m_service, saved.m_service);
  EXPECT_EQ(loaded.m_font, saved.m_font);
  EXPECT_EQ(loaded.m_beepPaper, saved.m_beepPaper);
  EXPECT_EQ(loaded.m_beepLowBat, saved.m_beepLowBat);
  EXPECT_EQ(loaded.m_charMode, saved.m_charMode);
  EXPECT_EQ(loaded.m_timeOff, saved.m_timeOff);
  EXPECT_EQ(loaded.m_timeSave, saved.m_timeSave);
  EXPECT_EQ(loaded.m_tearOff, saved.m_tearOff);
  EXPECT_EQ(loaded.m_msr, saved.m_msr);
  EXPECT_EQ(loaded.m_baud, saved.m_baud);
  EXPECT_EQ(loaded.m_dataBits, saved.m_dataBits);
  EXPECT_EQ(loaded.m_parity, saved.m_parity);
  EXPECT_EQ(loaded.m_flowControl, saved.m_flowControl);
  EXPECT_EQ(loaded.m_sentinel, saved.m_sentinel);

  XStringA fw;
  // SaveSettings also stores the firmware version, taken through m_util, under "Fwver".
  EXPECT_TRUE(ReadRegString(kVelmaraKey, "Fwver", fw));
  EXPECT_EQ(fw, "V1.02 090216");
  std::uint32_t msrMode = 9;
  EXPECT_TRUE(ReadRegDword(kVelmaraKey, "Msrmode", msrMode));
  // Msrmode is stored as 0 although m_msr is 36; the preset 9 shows the read replaced it.
  EXPECT_EQ(msrMode, 0u);
}

TEST_F(SettingsStoreFile, DoubleByteModeFromTheOlderValueName) {
  // With only the older name present, its value is loaded.
  WriteRegDword(kVelmaraKey, "LCharMode", 1);
  CCommonVmsm e;
  e.LoadSettings(kVelmaraKey);
  EXPECT_EQ(e.m_charMode, 1);
  // Once both names exist, "CharMode" is used.
  WriteRegDword(kVelmaraKey, "CharMode", 0);
  e.LoadSettings(kVelmaraKey);
  EXPECT_EQ(e.m_charMode, 0);  // the name the engine saves under wins
}

TEST_F(SettingsStoreFile, MistypedValuesLoadTheDefaults) {
  // String values where numbers are expected are ignored, so the defaults 4 and 115200 load.
  WriteRegString(kVelmaraKey, "Density", "7");
  WriteRegString(kVelmaraKey, "Baudrate", "9600");
  CCommonVmsm e;
  e.LoadSettings(kVelmaraKey);
  EXPECT_EQ(e.m_density, 4);
  EXPECT_EQ(e.m_baud, 115200);
}

TEST_F(SettingsStoreFile, FactoryPinComesFromTheStore) {
  // With nothing stored the PIN is "5183"; a stored value replaces it.
  EXPECT_EQ(CCommonVmsm::FactoryPin(kVelmaraKey), "5183");
  WriteRegString(kVelmaraKey, CCommonVmsm::kFactoryPinValue, "9021");
  EXPECT_EQ(CCommonVmsm::FactoryPin(kVelmaraKey), "9021");
}

}  // namespace
