#include <gtest/gtest.h>

#include "discovery/DriverHelper.h"

namespace {

TEST(DriverHelper, FindsNoQueuesAndNoBluetoothDevices) {
  CDriverHelper* helper = CDriverHelper::GetInstance();
  XStringA error("kept");
  EXPECT_TRUE(helper->MoveWindowsDriverPort("COM3", error));
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(helper->MovedQueueCount(), 0);
  EXPECT_TRUE(helper->RestoreWindowsDriverPort("COM3"));
  XStringAList ports;
  helper->ListBluetoothPorts(ports);
  EXPECT_EQ(ports.GetCount(), 0);
  EXPECT_EQ(helper->GetBluetoothStackKind("COM3"), 0);
  EXPECT_EQ(helper->GetDeviceState("COM3"), -1);
  EXPECT_EQ(CDevManHelper::SetUsage("COM3", true), 0);
  CDriverHelper::DestroyInstance();
  EXPECT_FALSE(CDriverHelper::HasInstance());
}

}  // namespace
