/*
 * Exercises the POSIX driver helper, the matching of print-queue device URIs, and USB URI matching
 * inside a private test environment. That environment's COM link folder points at
 * pseudo-terminals, and files written in it are made to look like a USB device's attributes. Each
 * test builds a Scratch and creates the nodes or files it needs. It then calls the helper
 * singleton or the platform detail functions and checks their answers. Tests that use the
 * singleton destroy it before they end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "discovery/DriverHelper.h"
#include "platform/Spooler.h"
#include "platform/posix/BluetoothSerial_p.h"
#include "platform/posix/QueueDevice_p.h"
#include "platform/posix/Users_p.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// The private test environment (a folder with the COM links folder in it)
// and pseudo-terminals to stand for devices.
class Scratch : public TestEnv {
 public:
  // The name is handed to TestEnv, which supplies Dir() and Link(n, target); Link is what lets the
  // helper see a target under COMn, as the COM5 and COM6 checks rely on.
  Scratch() : TestEnv("driver") {}
  // Closes every master descriptor NewTerminal opened; a slave path only exists while its master
  // is open, so a Scratch must outlive the checks that use its terminals.
  ~Scratch() override {
    for (int fd : fds_) ::close(fd);
  }
  // The slave path of a new pseudo-terminal.
  std::string NewTerminal() {
    // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal;
    // grantpt and unlockpt must both succeed before the slave can be opened, and any failure
    // yields an empty path that callers assert against.
    const int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return std::string();
    // The master stays open for the life of the Scratch so the slave node exists for the rest of
    // the test.
    fds_.push_back(m);
    char name[128] = {};
    // ptsname_r is the reentrant form; a name too long for the 128-byte buffer also gives an empty
    // string.
    return ptsname_r(m, name, sizeof name) == 0 ? std::string(name) : std::string();
  }

 private:
  std::vector<int> fds_;
};

// Parent folders are created first, so a file deep in the fake USB tree is written in one call;
// the text gets a trailing newline.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

// Runs the same queries once with administrator rights and once without: the Bluetooth listing
// comes out empty without rights, while presence and usage answers are the same in both cases.
TEST(DriverHelper, BluetoothAnswersForAdministratorsAndOthers) {
  Scratch s;
  const std::string plain = s.NewTerminal();
  ASSERT_FALSE(plain.empty());
  s.Link(6, plain);
  // A node named like the kernel's Bluetooth serial devices (creating one
  // needs root; without it the list is only checked for what it must lack).
  struct stat st {};
  ASSERT_EQ(::stat(plain.c_str(), &st), 0);
  // The new node takes the terminal's device number so it is a real character device; mknod fails
  // without root, in which case COM5 is never linked and its presence in the listing goes
  // unchecked.
  const bool haveBluetoothNode = ::mknod((s.Dir() / "rfcomm0").c_str(), S_IFCHR | 0600, st.st_rdev) == 0;
  if (haveBluetoothNode) s.Link(5, s.Dir() / "rfcomm0");

  CDriverHelper* helper = CDriverHelper::GetInstance();
  struct Case {
    int administrator;
    // The stack kind expected for every port name in that case, whether or not the port exists.
    int stackKind;
  } cases[] = {{1, 0}, {0, -99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.administrator);
    // Forces the helper's view of the caller's rights for this case only.
    platform::detail::SetAdministratorForTest(c.administrator);
    XStringAList ports;
    helper->ListBluetoothPorts(ports);
    // COM6 is a plain terminal, so it must never appear among Bluetooth ports.
    EXPECT_LT(ports.Find("COM6"), 0);
    if (c.administrator == 0) {
      EXPECT_EQ(ports.GetCount(), 0);
    } else if (haveBluetoothNode) {
      EXPECT_GE(ports.Find("COM5"), 0);
    }
    EXPECT_EQ(helper->GetBluetoothStackKind("COM5"), c.stackKind);
    EXPECT_EQ(helper->GetBluetoothStackKind("COM99"), c.stackKind);
    // Presence does not depend on rights.
    EXPECT_EQ(helper->GetDeviceState("COM6"), 1);  // present, not a Bluetooth device
    EXPECT_EQ(helper->GetDeviceState("COM99"), -1);
    // SetUsage answers 0 for a name with no device behind it.
    EXPECT_EQ(CDevManHelper::SetUsage("COM99", true), 0);
    EXPECT_EQ(CDevManHelper::SetUsage("COM6", false), -1);  // there is no switch: nothing changes
  }
  platform::detail::SetAdministratorForTest(-1);
  // Dropping the singleton must leave no instance behind, checked on the next line.
  CDriverHelper::DestroyInstance();
  EXPECT_FALSE(CDriverHelper::HasInstance());
}

// Walks the link states 1 to 9 and checks that only the first two and the last count as openable.
TEST(DriverHelper, BluetoothLinkStatesThatCanBeOpened) {
  // The kernel's link states: connected, open (bound, idle), bound, listening,
  // connecting, connecting (2), configuring, disconnecting, closed.
  const bool usable[] = {true, true, false, false, false, false, false, false, true};
  for (int state = 1; state <= 9; ++state) {
    // usable is indexed from zero, hence state - 1.
    EXPECT_EQ(platform::detail::RfcommStateUsable(state), usable[state - 1]) << state;
  }
}

// For a COM name with no link behind it, moving the driver port succeeds without touching the
// error text or moving a queue, and restoring it succeeds too.
TEST(DriverHelper, ANameWithoutADeviceHasNoQueues) {
  Scratch s;
  XStringA error("kept");
  CDriverHelper* helper = CDriverHelper::GetInstance();
  EXPECT_TRUE(helper->MoveWindowsDriverPort("COM99", error));
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(helper->MovedQueueCount(), 0);
  EXPECT_TRUE(helper->RestoreWindowsDriverPort("COM99"));
  CDriverHelper::DestroyInstance();
}

// Every URI is checked against the terminal both by its real path and by a symlink to it, and both
// must give one answer: serial, parallel and file URIs resolving to that node match, with or
// without options after '?', while another terminal, a socket, a missing path, a USB URI and an
// empty string do not.
TEST(QueueDevice, UrisThatNameTheSameDeviceNode) {
  Scratch s;
  const std::string a = s.NewTerminal(), b = s.NewTerminal();
  ASSERT_FALSE(a.empty());
  const fs::path alias = s.Dir() / "printer";
  fs::create_symlink(a, alias);
  struct Case {
    std::string uri;
    bool names;
  } cases[] = {{"serial:" + a + "?baud=115200", true},
               {"serial:" + alias.string() + "?baud=9600+bits=8", true},
               {"parallel:" + a, true},
               {"file://" + a, true},
               {"serial:" + b + "?baud=115200", false},
               {"socket://127.0.0.1:9100", false},
               {"serial:/no/such/device", false},
               {"usb://ACME/Receipt?serial=1", false},
               {"", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DeviceUriNamesDevice(c.uri, a), c.names) << c.uri;
    EXPECT_EQ(platform::DeviceUriNamesDevice(c.uri, alias.string()), c.names) << c.uri << " (by its alias)";
  }
  // A device path that does not exist matches nothing, even against a URI naming a real node.
  EXPECT_FALSE(platform::DeviceUriNamesDevice("serial:" + a, "/no/such/device"));
}

// With a device id file present, maker and model are read from it and compared without regard to
// case after %20 is decoded; a serial given in the URI must equal the id's SN, and any other
// scheme never matches.
TEST(QueueDevice, UsbUrisByMakerModelAndSerialNumber) {
  Scratch s;
  const fs::path device = s.Dir() / "usb1";
  const fs::path interface = device / "1-1:1.0";
  WriteFile(device / "manufacturer", "ACME Corp");
  WriteFile(device / "product", "R80");
  WriteFile(device / "serial", "USB-SERIAL");
  WriteFile(interface / "ieee1284_id", "MFG:ACME;CMD:ESC/POS;MDL:Receipt 80;SN:A123;");
  struct Case {
    const char* uri;
    bool names;
  } withId[] = {{"usb://ACME/Receipt%2080?serial=A123", true},
                {"usb://acme/receipt%2080", true},  // no serial number: maker and model decide
                {"usb://ACME/Receipt%2080?serial=B999&interface=1", false},
                {"usb://Other/Receipt%2080?serial=A123", false},
                {"usb://ACME/Receipt%2090", false},
                {"serial:/dev/ttyS0", false}};
  for (const Case& c : withId) {
    EXPECT_EQ(platform::detail::UsbUriNamesInterface(c.uri, interface.string()), c.names) << c.uri;
  }
  // A printer without a device id is known by its USB strings.
  fs::remove(interface / "ieee1284_id");
  // Once the id file is gone the manufacturer, product and serial files decide, so this URI names
  // the interface by those strings.
  EXPECT_TRUE(platform::detail::UsbUriNamesInterface("usb://ACME%20Corp/R80?serial=USB-SERIAL&interface=1",
                                                     interface.string()));
  // The maker and model that came from the removed id no longer match.
  EXPECT_FALSE(platform::detail::UsbUriNamesInterface("usb://ACME/Receipt%2080", interface.string()));
}

}  // namespace
