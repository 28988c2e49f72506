/*
 * Tests the port lists and the choice of language pack, each test inside its own AppTestEnv so
 * that fake COM links, USB device nodes and folders do not carry over. Serial ports are
 * pseudo-terminals linked as COM names, and their order comes from ComparePortNumbers. USB
 * printers are fake nodes that open or not; ListUsbPrinters writes its diagnostic text into a
 * memory stream that the test then searches. FindUsbPrinter maps a stored path to an index in a
 * list, and LanguagePackName maps a 16-bit language id to a pack name or nullptr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "AppTestEnv.h"
#include "app/LanguagePack.h"
#include "link/PortLists.h"

namespace {

// The order is by number, not by text: "COM2" comes before "COM10" although a plain string
// comparison would put it after.
TEST(ComparePortNumbers, OrdersByTheNumberAfterCom) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"COM2", "COM10", true},
      {"COM10", "COM2", false},
      {"COM1", "COM1", false},
      {"COMx", "COM1", true},  // not a number reads as 0
      {"COM3", "COMCOM4", true},
      {"", "COM1", true},
      {"COM99999999999999999999", "COM1", false},  // clamped, no overflow
  };
  for (const Case& c : cases) EXPECT_EQ(ComparePortNumbers(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(PortLists, SerialPortsAreListedInNumberOrder) {
  AppTestEnv env;
  Pty a, b, c;
  ASSERT_FALSE(a.Slave().empty());
  // The links are added in the order 10, 2, 1, so an ordered result cannot come from the order
  // they were added in.
  env.AddComLink(10, a);
  env.AddComLink(2, b);
  env.AddComLink(1, c);

  const std::vector<XStringA> ports = ListSerialPorts();
  std::vector<std::string> names;
  for (const XStringA& p : ports) names.push_back(p.Str());
  // Machine ports may follow the linked ones; the three keep their order.
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  ASSERT_LT(at("COM10"), static_cast<long>(names.size()));
  EXPECT_LT(at("COM1"), at("COM2"));
  EXPECT_LT(at("COM2"), at("COM10"));
  // The whole list, machine ports included, must be ordered, not just the three linked ports.
  EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), ComparePortNumbers));
  // Pty links are not Bluetooth devices.
  for (const XStringA& p : ListBluetoothPorts()) EXPECT_NE(p.Str(), "COM10");
}

struct UsbCase {
  const char* name;
  // Entry i stands for lp i, so nodes[i] below is that printer's path.
  std::vector<bool> printers;  // opens or not, lp0, lp1, ...
  std::vector<int> listed;     // lp numbers expected, in order
};

class UsbPrinterWalk : public testing::TestWithParam<UsbCase> {};

TEST_P(UsbPrinterWalk, ListsPrintersThatOpen) {
  AppTestEnv env;
  std::vector<std::string> nodes;
  for (std::size_t i = 0; i < GetParam().printers.size(); ++i)
    nodes.push_back(env.AddUsbPrinter(static_cast<int>(i), GetParam().printers[i]));

  std::vector<XStringA> names;
  std::vector<std::string> paths;
  char buffer[4096] = {};
  // The buffer is zeroed and fmemopen writes into it; closing the stream before the buffer is read
  // makes the text complete.
  std::FILE* diag = fmemopen(buffer, sizeof buffer, "w");
  ListUsbPrinters(names, paths, diag);
  std::fclose(diag);

  ASSERT_EQ(paths.size(), GetParam().listed.size());
  ASSERT_EQ(names.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    char expected[16];
    // Names count from 1 in the order the printers are listed, not by lp number: in
    // HeldElsewhereIsLeftOut, lp1 is named USB01.
    std::snprintf(expected, sizeof expected, "USB%02d", static_cast<int>(i) + 1);
    EXPECT_EQ(names[i].Str(), expected);
    EXPECT_EQ(paths[i], nodes[static_cast<std::size_t>(GetParam().listed[i])]);
  }
  // Only the attempts on lp0 to lp7 are checked, so in FirstBlockEmpty the opens of lp8 and lp9
  // show only in the paths.
  for (std::size_t i = 0; i < GetParam().printers.size() && i < 8; ++i) {
    EXPECT_NE(std::string(buffer).find("Attempting to open " + nodes[i] + "\n"), std::string::npos);
    if (!GetParam().printers[i]) {
      EXPECT_NE(std::string(buffer).find("FAILED to open " + nodes[i] + "\n"), std::string::npos);
    }
  }
}

// The last argument names each instance after the case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, UsbPrinterWalk,
                         testing::Values(UsbCase{"None", {}, {}}, UsbCase{"Two", {true, true}, {0, 1}},
                                         UsbCase{"HeldElsewhereIsLeftOut", {false, true}, {1}},
                                         // Only the first block of eight is examined once it found one.
                                         UsbCase{"NineAllOpen", std::vector<bool>(9, true), {0, 1, 2, 3, 4, 5, 6, 7}},
                                         // A first block without a printer goes on to the next block.
                                         UsbCase{"FirstBlockEmpty",
                                                 {false, false, false, false, false, false, false, false, true, true},
                                                 {8, 9}}),
                         [](const testing::TestParamInfo<UsbCase>& info) { return info.param.name; });

TEST(UsbPrinterWalk, CountsAndNamesPrintersTheUserMayNotOpen) {
  if (!FakeDeviceTree::CanRefuse()) GTEST_SKIP() << "no way to refuse an open here";
  AppTestEnv env;
  env.Tree().AddPrinter(0, AppTestEnv::UsbPrinterIds(0), FakeDeviceTree::NodeKind::Refusing);
  const std::string second = env.AddUsbPrinter(1);
  std::vector<XStringA> names;
  std::vector<std::string> paths;
  char buffer[4096] = {};
  std::FILE* diag = fmemopen(buffer, sizeof buffer, "w");
  // The count is 1 while paths holds only lp1; the refused lp0 appears only as a message in the
  // text.
  EXPECT_EQ(ListUsbPrinters(names, paths, diag), 1);
  std::fclose(diag);
  EXPECT_EQ(paths, (std::vector<std::string>{second}));
  const std::string node = (env.Tree().Dev() / "usb" / "lp0").string();
  EXPECT_NE(std::string(buffer).find("No permission to open " + node + "\n"), std::string::npos);
}

TEST(UsbPrinterWalk, FindsTheStoredPrinter) {
  AppTestEnv env;
  const std::string first = env.AddUsbPrinter(0);
  const std::string second = env.AddUsbPrinter(1);
  const std::vector<std::string> paths = {first, second};
  std::string upper = second;
  // An upper-case copy of the second path, to show that stored paths match without regard to case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string stored;
    int index;
  } cases[] = {
      {first, 0},
      {upper, 1},
      {(env.Tree().Dev() / "usb" / "lp1").string(), 1},  // a device node stored by an older version
      {(env.Tree().Dev() / "usb" / "lp7").string(), -1},
      {"\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#other#usblp", -1},
      {"", -1},
  };
  // -1 means no stored path matched, which covers a node absent from the list and an empty string.
  for (const Case& c : cases) EXPECT_EQ(FindUsbPrinter(paths, c.stored), c.index) << c.stored;
}

TEST(UsbPrinterWalk, SkipsOtherUsbMiscDevicesAndOrdersByNumber) {
  AppTestEnv env;
  const std::string lp10 = env.AddUsbPrinter(10);
  const std::string lp2 = env.AddUsbPrinter(2);
  // hiddev0 has no interface class at all, and lp5 reports class 03 (HID) rather than printer.
  // Neither appears in the list.
  std::filesystem::create_directories(env.Root() + "/sys/class/usbmisc/hiddev0");
  std::filesystem::create_directories(env.Root() + "/sys/class/usbmisc/lp5/device");
  std::ofstream(env.Root() + "/sys/class/usbmisc/lp5/device/bInterfaceClass") << "03\n";

  std::vector<XStringA> names;
  std::vector<std::string> paths;
  // A null stream is accepted when no diagnostics are wanted.
  ListUsbPrinters(names, paths, nullptr);
  // lp2 is listed before lp10 although it was added after it.
  EXPECT_EQ(paths, (std::vector<std::string>{lp2, lp10}));
}

// The pack depends on the whole id, not only the low byte: 0x0404 and 0x0804 share the low byte 04
// yet give different Chinese packs, and 0x0004 and 0x1804 give none.
TEST(LanguagePackName, FollowsTheSystemLanguage) {
  struct Case {
    std::uint16_t langId;
    const char* pack;
  } cases[] = {
      {0x0411, "Japanese"},
      {0x0407, "German"},
      {0x0C07, "German"},
      {0x0404, "TraditionalChinese"},
      {0x0C04, "TraditionalChinese"},
      {0x1404, "TraditionalChinese"},
      {0x0804, "SimplifiedChinese"},
      {0x1004, "SimplifiedChinese"},
      {0x0004, nullptr},
      {0x1804, nullptr},
      {0x040A, "Spanish"},
      {0x040C, "French"},
      {0x040E, "Hungarian"},
      {0x0410, "Italian"},
      {0x0412, "Korean"},
      {0x0415, "Polish"},
      {0x0419, "Russian"},
      {0x0409, nullptr},
      {0x0413, nullptr},
  };
  for (const Case& c : cases) {
    const char* pack = LanguagePackName(c.langId);
    // The id is printed in hex on failure, to match the table.
    EXPECT_STREQ(pack, c.pack) << std::hex << c.langId;
  }
}

}  // namespace
