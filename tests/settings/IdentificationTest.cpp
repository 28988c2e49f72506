/*
 * Unit tests of CCommonUtil's identification logic that need no printer. They cover matching a
 * reply text to a model, classifying a firmware text per model, each model's limits, the result
 * when no device is open, and copying the pending connection settings into the device.
 */
#include <gtest/gtest.h>

#include "link/CommonUtil.h"
#include "link/Models.h"

namespace {

TEST(Identification, ModelCheck) {
  const struct {
    const char* reply;
    ModelId model;
  } cases[] = {
      {"MX-Elm-B", ModelElm},
      {"mx-elm", ModelNone},            // case-sensitive
      {"MX-Ivy MX-Alder", ModelAlder},  // first in the table wins
      {"Trovane MX-GinkgoII", ModelGinkgo},
      {"MX-Dogwood", ModelDogwood},
      {"MX-Fi", ModelNone},
      {"", ModelNone},
  };
  CCommonUtil util;
  // The text after << names the failing case.
  for (const auto& c : cases) EXPECT_EQ(util.CheckModel(c.reply), c.model) << c.reply;
}

TEST(Identification, FirmwareClass) {
  const struct {
    const char* text;
    int cls;
  } cases[] = {
      {"_V1.02 090216", 160902},
      {"_V1.02 083116", 101001},  // 160831
      {"_V2.00 010117", 160902},  // 170101
      {"_V1.00 123115", 101001},  // 151231
      {"_V1.00", 101001},         // "00_V1." reads as 0
      {"_", 101001},
      {"", 101001},
      {"_V1.0 -99999", 101001},  // "99-999" reads as 99
      {"_X-1", 160902},          // "-1_X-1" reads as -1, far above as unsigned
  };
  CCommonUtil util;
  // The class also depends on the model. The same "_V1.02 090216" gives 160902 for ModelElm but
  // 101001 for ModelCedar, as the last check shows.
  util.m_model = ModelElm;
  for (const auto& c : cases) EXPECT_EQ(util.ClassifyFirmware(c.text), c.cls) << c.text;
  util.m_model = ModelCedar;
  EXPECT_EQ(util.ClassifyFirmware("_V1.02 090216"), 101001);
}

// ModelNone and ModelInitial rows cover an unidentified model. ModelNone gets the wide limits and
// ModelInitial the narrow ones, and both have speed 0 and no serial interface.
TEST(Identification, ModelValues) {
  const struct {
    ModelId model;
    int width, tearOff, speed;
    bool serial;
  } cases[] = {
      {ModelAlder, 384, 640, 100, true},   {ModelBirch, 384, 640, 90, false},  {ModelCedar, 384, 640, 90, false},
      {ModelDogwood, 384, 640, 90, false}, {ModelElm, 576, 320, 100, true},    {ModelFir, 576, 320, 100, true},
      {ModelGinkgo, 832, 320, 80, true},   {ModelHazel, 832, 320, 90, true},   {ModelIvy, 832, 320, 90, true},
      {ModelNone, 832, 320, 0, false},     {ModelInitial, 384, 640, 0, false},
  };
  CCommonUtil util;
  for (const auto& c : cases) {
    util.m_model = c.model;
    EXPECT_EQ(util.MaxImageWidth(), c.width) << c.model;
    EXPECT_EQ(util.MaxTearOffPosition(), c.tearOff) << c.model;
    EXPECT_EQ(util.MaxPrintSpeed(), c.speed) << c.model;
    EXPECT_EQ(util.HasSerialInterface(), c.serial) << c.model;
  }
}

TEST(Identification, NotOpenGives101) {
  CCommonUtil util;
  // A fresh util has no open device, so each of the three check kinds returns 101.
  for (int kind : {1, 2, 4}) EXPECT_EQ(util.CheckPrinter(kind), 101);
}

TEST(Identification, ApplySettingsCopiesThePendingValues) {
  CCommonUtil util;
  // The device default is 1, so reading 0 after ApplySettings proves the value was copied.
  EXPECT_EQ(util.m_dev.m_settings.flowControl, 1);
  util.m_pendingSettings.port = "NET127.0.0.1";
  util.m_pendingSettings.baud = 9100;
  util.m_pendingSettings.dataBits = 7;
  util.m_pendingSettings.parity = 2;
  util.m_pendingSettings.stopBits = 2;
  util.m_pendingSettings.flowControl = 0;
  util.m_pendingSettings.interfaceCode = InterfaceTcpIp;
  // All seven pending fields must reach m_dev.m_settings; each is set to a value unlike its
  // default.
  util.ApplySettings();
  EXPECT_EQ(util.m_dev.m_settings.port, "NET127.0.0.1");
  EXPECT_EQ(util.m_dev.m_settings.baud, 9100);
  EXPECT_EQ(util.m_dev.m_settings.dataBits, 7);
  EXPECT_EQ(util.m_dev.m_settings.parity, 2);
  EXPECT_EQ(util.m_dev.m_settings.stopBits, 2);
  EXPECT_EQ(util.m_dev.m_settings.flowControl, 0);
  EXPECT_EQ(util.m_dev.m_settings.interfaceCode, InterfaceTcpIp);
}

}  // namespace
