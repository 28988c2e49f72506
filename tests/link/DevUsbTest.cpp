/*
 * Checks that a simulated printer exposed through a fake USB device tree can be opened through the
 * USB interface by its port name or by its model name. It must then be identified as the Ivy model
 * and answer a raw transaction with its model string. Each name gets a fresh CCommonUtil whose
 * device is opened and closed. At the end no port may still be registered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/CommonUtil.h"
#include "link/Dev.h"
#include "port/PortListMng.h"
#include "printersim/Simulator.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/FakeDeviceTree.h"

namespace {

const std::uint8_t kGsIC[] = {0x1D, 0x49, 0x43};
const std::uint8_t kUnderscore[] = {0x5F};
const std::uint8_t kNul[] = {0x00};
const FakeDeviceTree::UsbIds kIvy{"3a5c", "0a9b", "IVY-1"};  // the catalogue's MX-Ivy

// The identification service reaches a simulated printer plugged in as the
// first USB printer, by the name the USB forms give it.
TEST(DevOverUsb, IdentifiesThePrinterAsUsb01) {
  porttest::Env env;
  FakeDeviceTree tree(env.Dir() / "usb");
  printersim::Options options;
  options.model = "MX-Ivy";
  printersim::Simulator printer(options);
  const std::string slave = printer.StartPty();
  ASSERT_FALSE(slave.empty());
  // The simulator's pty becomes USB printer index 0 with the kIvy ids, which is what both names
  // must resolve to.
  tree.AddPrinter(0, kIvy, slave);

  for (const char* name : {"USB01", "MX-Ivy"}) {
    SCOPED_TRACE(name);
    CCommonUtil util;
    util.m_pendingSettings.interfaceCode = InterfaceUsb;
    util.m_pendingSettings.port = name;
    util.ApplySettings();
    ASSERT_TRUE(util.m_dev.Open());
    EXPECT_EQ(util.CheckPrinter(CheckModelName), ResultDone);
    EXPECT_EQ(util.m_model, ModelIvy);
    std::uint8_t out[32] = {};
    // The expected 8 bytes include the leading underscore and the trailing NUL, so the returned
    // count covers both delimiters as well as the name between them.
    const int n = util.m_dev.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string("_MX-Ivy\0", 8));
    util.m_dev.Close();
  }
  // Whether or not the port list singleton was ever created, no port may remain registered after
  // every Close.
  EXPECT_EQ(CPortListMng::HasInstance() ? CPortListMng::GetInstance()->PortCount() : 0, 0);
}

}  // namespace
