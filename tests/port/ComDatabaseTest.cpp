#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/SerialNames.h"
#include "platform/SerialScan.h"
#include "platform/SettingsStore.h"
#include "port/PortCom.h"
#include "port/PortListMng.h"
#include "printersim/Simulator.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/FakeDeviceTree.h"

namespace {

using Numbers = std::map<int, std::string>;

Numbers ComNumbers() {
  Numbers numbers;
  for (const platform::ComPort& p : platform::EnumerateComPorts()) numbers[p.number] = p.device;
  return numbers;
}

std::string Recorded(int number) {
  platform::StoredValue value;
  if (!platform::SettingsStore::Machine().QueryValue(platform::kComDatabaseKey, "COM" + std::to_string(number),
                                                     value)) {
    return "";
  }
  return std::string(value.data.begin(), value.data.end() - 1);
}

FakeDeviceTree::Usb Adapter(const std::string& serial, const std::string& socket) {
  FakeDeviceTree::Usb usb;
  usb.serial = serial;
  usb.socket = socket;
  return usb;
}

// Devices come and go; each keeps its COM number, a newcomer takes the
// lowest number nobody owns, and the numbers survive the program's restart.
TEST(ComDatabase, NumbersStayWithTheirDevices) {
  porttest::Env env;
  FakeDeviceTree tree(env.Dir());
  porttest::RawPty uart, placeholder, a, b, c, bt, linked;
  ASSERT_FALSE(uart.Slave().empty());
  tree.AddUart("ttyS0", uart.Slave());
  tree.AddUart("ttyS1", placeholder.Slave(), 0);  // no UART behind it: no number
  tree.AddUsbSerial("ttyUSB0", a.Slave(), Adapter("A1", "1-1"));
  tree.AddUsbSerial("ttyUSB1", b.Slave(), Adapter("B2", "1-2"));
  tree.AddRfcomm("rfcomm0", bt.Slave(), "00:11:22:33:44:55");
  const auto node = [&](const char* name) { return tree.Node(name); };

  // The first run numbers as before and records every device.
  EXPECT_EQ(ComNumbers(),
            (Numbers{{1, node("ttyS0")}, {2, node("ttyUSB0")}, {3, node("ttyUSB1")}, {4, node("rfcomm0")}}));
  EXPECT_EQ(Recorded(1), "path:devices/pnp0/00:00/tty/ttyS0");
  EXPECT_EQ(Recorded(2), "usb:0403:6001:A1:if00:port0");
  EXPECT_EQ(Recorded(4), "rfcomm:00:11:22:33:44:55/1");

  // A unplugged: B keeps COM3, though its node now lies past a gap.
  tree.Remove("ttyUSB0");
  EXPECT_EQ(ComNumbers(), (Numbers{{1, node("ttyS0")}, {3, node("ttyUSB1")}, {4, node("rfcomm0")}}));
  // A new adapter on the freed node is another device: the next free number.
  tree.AddUsbSerial("ttyUSB0", c.Slave(), Adapter("C3", "1-3"));
  EXPECT_EQ(ComNumbers(),
            (Numbers{{1, node("ttyS0")}, {3, node("ttyUSB1")}, {4, node("rfcomm0")}, {5, node("ttyUSB0")}}));
  // A back, in another socket and on another node: its own number again.
  tree.AddUsbSerial("ttyUSB2", a.Slave(), Adapter("A1", "1-4"));
  // rfcomm0 bound to another printer is another device.
  tree.Remove("rfcomm0");
  tree.AddRfcomm("rfcomm0", bt.Slave(), "66:77:88:99:AA:BB");
  const Numbers now{
      {1, node("ttyS0")}, {2, node("ttyUSB2")}, {3, node("ttyUSB1")}, {5, node("ttyUSB0")}, {6, node("rfcomm0")}};
  EXPECT_EQ(ComNumbers(), now);

  // After a restart (the store opened afresh) nothing moves.
  env.ReopenStore();
  EXPECT_EQ(ComNumbers(), now);

  // A link overrides: its number is the link's, and the device that had it
  // moves to a new number for good.
  env.Link(3, linked.Slave());
  const Numbers linkedNow{{1, node("ttyS0")},   {2, node("ttyUSB2")}, {3, (env.Dir() / "com" / "com3").string()},
                          {5, node("ttyUSB0")}, {6, node("rfcomm0")}, {7, node("ttyUSB1")}};
  EXPECT_EQ(ComNumbers(), linkedNow);
  EXPECT_EQ(Recorded(3), "");
  EXPECT_EQ(Recorded(7), "usb:0403:6001:B2:if00:port0");
  EXPECT_EQ(ComNumbers(), linkedNow);
}

// An adapter without a serial number is known by the socket it sits in.
TEST(ComDatabase, AdapterWithoutSerialNumberKeepsItsSocketsNumber) {
  porttest::Env env;
  FakeDeviceTree tree(env.Dir());
  porttest::RawPty first, second;
  tree.AddUsbSerial("ttyACM0", first.Slave(), Adapter("", "1-1.2"));
  EXPECT_EQ(ComNumbers(), (Numbers{{1, tree.Node("ttyACM0")}}));
  EXPECT_EQ(Recorded(1), "usb:0403:6001:@1-1.2:if00");
  tree.Remove("ttyACM0");
  tree.AddUsbSerial("ttyACM0", second.Slave(), Adapter("", "1-1.3"));
  EXPECT_EQ(ComNumbers(), (Numbers{{2, tree.Node("ttyACM0")}}));
}

// A port open on a USB-serial adapter that is pulled goes off-line and its
// writes fail; another adapter on the freed node gets nothing; the same
// adapter plugged back in, under another node, brings the port back.
TEST(ComDatabase, ReplugBringsAnOpenPortBackOnLine) {
  porttest::Env env;
  FakeDeviceTree tree(env.Dir());
  printersim::Simulator printer;
  const std::string first = printer.StartPty();
  ASSERT_FALSE(first.empty());
  tree.AddUsbSerial("ttyUSB0", first, Adapter("A1", "1-1"));

  CPortListMng::DestroyInstance();
  CPortListMng* mng = CPortListMng::GetInstance();
  const int id = mng->Create(PortTypeSerial, "COM1:115200:8:0:0:0");
  ASSERT_EQ(mng->OpenPort(id, 0), 1);
  auto* port = dynamic_cast<CPortCom*>(mng->SetObject("", id));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Identity().key, "usb:0403:6001:A1:if00:port0");
  const std::uint8_t identify[] = {0x1D, 0x49, 0x43};
  auto identifies = [&] {
    mng->Clear(id, 0);
    if (mng->Write(id, identify, 3) != 3) return false;
    CTRVQueue q;
    mng->Read(id, q, 8, 1500, 0);
    return std::string(reinterpret_cast<const char*>(q.GetData()), q.GetLength()) == std::string("_MX-Elm\0", 8);
  };
  EXPECT_TRUE(identifies());
  auto count = [&](const char* text) { return env.CountLog("PortCom", text); };

  // Pulled: the node and its sysfs entries go, the tty hangs up.
  tree.Remove("ttyUSB0");
  const std::string again = printer.DropLink();
  ASSERT_TRUE(porttest::WaitFor([&] { return count("Serial Off-line signal") == 1; }));
  EXPECT_FALSE(mng->IsConnected(id));
  EXPECT_LT(mng->Write(id, identify, 3), 3);

  // Another adapter takes the freed node: a reopen attempt passes it by.
  printersim::Simulator stranger;
  tree.AddUsbSerial("ttyUSB0", stranger.StartPty(), Adapter("Z9", "1-2"));
  const int failed = count("port is INVALID_HANDLE_VALUE");
  ASSERT_TRUE(porttest::WaitFor([&] { return count("port is INVALID_HANDLE_VALUE") > failed; }, 10000));
  EXPECT_FALSE(mng->IsConnected(id));

  // The adapter is back, in another socket, as ttyUSB1.
  tree.AddUsbSerial("ttyUSB1", again, Adapter("A1", "1-3"));
  ASSERT_TRUE(porttest::WaitFor([&] { return count("retry :Success") == 1; }, 10000));
  ASSERT_TRUE(porttest::WaitFor([&] { return mng->IsConnected(id); }));
  EXPECT_TRUE(identifies());
  EXPECT_EQ(port->DevicePath(), again);
  EXPECT_EQ(count("Serial Off-line signal"), 1);
  EXPECT_EQ(count("Serial On-line signal"), 2);  // at the open, and back
  EXPECT_TRUE(stranger.Received().empty());
  EXPECT_EQ(ComNumbers(), (Numbers{{1, tree.Node("ttyUSB1")}, {2, tree.Node("ttyUSB0")}}));

  mng->ClosePort(id, 0);
  mng->Remove(id, 0);
  CPortListMng::DestroyInstance();
}

}  // namespace
