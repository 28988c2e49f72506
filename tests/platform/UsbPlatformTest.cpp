/*
 * Exercises USB printer and HID support against a fake device tree. Enumeration builds a path for
 * each interface from its lower-cased ids and a path-safe serial, and paths and device nodes map
 * to each other. TryOpenUsbNode reports why a node will not open as an IoStatus pairing a result
 * with an errno, and counts nodes this process holds, through HoldUsbNode or an open UsbDevice, as
 * opening. UsbDevice is opened by interface path and tested for byte exchange, timeouts, hang-up
 * and cancellation from another thread. Each outcome is kept in LastStatus for opens and writes
 * and LastReadStatus for reads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/UsbDevice.h"
#include "platform/UsbPrinters.h"
#include "platform/posix/IoErrno.h"
#include "platform/posix/UsbNodes_p.h"
#include "tests/support/FakeDeviceTree.h"
#include "tests/support/Pty.h"
#include "tests/support/StallPty.h"
#include "tests/support/TestEnv.h"

namespace {

using platform::UsbInterfaceClass;
using Node = FakeDeviceTree::NodeKind;
using UsbIds = FakeDeviceTree::UsbIds;

// Ids given in upper case; the paths built from them come out lower case.
const UsbIds kElm{"3A5C", "0A5B", "SN-0001"};

TEST(UsbEnumeration, PathsCarryIdsAndInstance) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  // The serial holds ':', '/' and '#', which a path cannot carry; each becomes '_' and the rest is
  // lowered, giving ab_c_d_9.
  tree.AddPrinter(10, {"3a5c", "0a5b", "Ab:C/d#9"});
  // With no serial, the bus place takes the serial's slot in the path.
  tree.AddPrinter(2, {"3A5C", "0A1B", ""});
  tree.AddPrinter(3, {"12", "0a1b", "x"});  // not a vendor id: left out
  tree.AddHid(0, kElm);

  const std::vector<platform::UsbInterface> printers = platform::EnumerateUsbInterfaces(UsbInterfaceClass::Printer);
  // lp2 comes before lp10, so the order is by node number, not by text.
  ASSERT_EQ(printers.size(), 2u);
  // Ordered by number; ids and serial in lower case, characters that cannot
  // stand in a path replaced; the bus place stands in for a missing serial.
  EXPECT_EQ(printers[0].path, "\\\\?\\usb#vid_3a5c&pid_0a1b&mi_00#1-3#usblp");
  EXPECT_EQ(printers[0].node, tree.Dev().string() + "/usb/lp2");
  EXPECT_EQ(printers[1].path, "\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#ab_c_d_9#usblp");
  EXPECT_EQ(printers[1].vendorId, "3a5c");
  EXPECT_EQ(printers[1].productId, "0a5b");

  const std::vector<platform::UsbInterface> hid = platform::EnumerateUsbInterfaces(UsbInterfaceClass::Hid);
  ASSERT_EQ(hid.size(), 1u);
  // HID interfaces follow the same id and serial rules under the hid prefix and hidraw suffix.
  EXPECT_EQ(hid[0].path, "\\\\?\\hid#vid_3a5c&pid_0a5b&mi_00#sn-0001#hidraw");
  EXPECT_EQ(hid[0].node, tree.Dev().string() + "/hidraw0");
}

TEST(UsbEnumeration, SkipsWhatIsNoUsbPrinter) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  tree.AddPrinter(0, kElm);
  // A usbmisc node of another interface class, and one without a device.
  std::filesystem::create_directories(tree.Sys() / "devices/9-1/9-1:1.0/usbmisc/lp5");
  // Interface class 03: lp5 has ids and a device link but is still not listed as a printer.
  std::ofstream(tree.Sys() / "devices/9-1/9-1:1.0/bInterfaceClass") << "03\n";
  std::ofstream(tree.Sys() / "devices/9-1/idVendor") << "3a5c\n";
  std::ofstream(tree.Sys() / "devices/9-1/idProduct") << "0a5b\n";
  std::filesystem::create_directory_symlink(tree.Sys() / "devices/9-1/9-1:1.0",
                                            tree.Sys() / "devices/9-1/9-1:1.0/usbmisc/lp5/device");
  std::filesystem::create_directory_symlink(tree.Sys() / "devices/9-1/9-1:1.0/usbmisc/lp5",
                                            tree.Sys() / "class/usbmisc/lp5");
  // Bare directories with no device link or ids; neither is listed.
  std::filesystem::create_directories(tree.Sys() / "class/usbmisc/lp6");
  std::filesystem::create_directories(tree.Sys() / "class/usbmisc/hiddev0");

  const auto printers = platform::EnumerateUsbInterfaces(UsbInterfaceClass::Printer);
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].node, tree.Dev().string() + "/usb/lp0");
}

TEST(UsbEnumeration, PathsAndNodesLeadToEachOther) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  const std::string node = tree.AddPrinter(0, kElm);
  // The path is built apart from the tree, so a match shows enumeration and PrinterPath agree.
  const std::string path = FakeDeviceTree::PrinterPath(0, kElm);

  std::string upper = path;
  // Upper-casing the whole path shows UsbNodeOf matches without regard to case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(platform::UsbNodeOf(upper), node);
  EXPECT_EQ(platform::UsbNodeOf("/dev/usb/lp7"), "/dev/usb/lp7");  // a node stands as it is
  // Right ids but a serial no device has: empty string, not the node of a near match.
  EXPECT_EQ(platform::UsbNodeOf("\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#other#usblp"), "");
  EXPECT_EQ(platform::UsbInterfacePathOfNode(node), path);
  // A node with nothing behind it has no path.
  EXPECT_EQ(platform::UsbInterfacePathOfNode(tree.Dev().string() + "/usb/lp9"), "");
}

// The walk in doubling blocks: it ends at the last interface, or after the
// first block at whose end the caller is done.
TEST(UsbEnumeration, WalkStopsAfterTheBlockInWhichTheCallerIsDone) {
  // Blocks start at 8 and double, ending after 8, 24, 56… visits, and done is asked only at a
  // block's end. With doneAfter 9 the check fails after 8 and passes after the next 8, so 16 are
  // visited. With 20 interfaces the second block is cut short at the last one.
  const struct {
    std::size_t interfaces;
    std::size_t doneAfter;  // done once this many were visited
    std::size_t visited;
  } cases[] = {
      {0, 0, 0},     // nothing present
      {3, 0, 3},     // the first block holds them all
      {20, 1, 8},    // done in the first block
      {20, 9, 16},   // done in the second (8 more)
      {20, 99, 20},  // never done: every interface
  };
  for (const auto& c : cases) {
    std::vector<platform::UsbInterface> interfaces(c.interfaces);
    // Nodes named by index let the loop below check the visiting order.
    for (std::size_t i = 0; i < interfaces.size(); ++i) interfaces[i].node = std::to_string(i);
    std::vector<std::string> seen;
    platform::VisitUsbInterfacesInBlocks(
        interfaces, 8, [&seen](const platform::UsbInterface& u) { seen.push_back(u.node); },
        [&] { return seen.size() >= c.doneAfter; });
    ASSERT_EQ(seen.size(), c.visited) << c.interfaces << " interfaces, done after " << c.doneAfter;
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::to_string(i));  // in order
  }
}

TEST(UsbTrialOpen, TellsWhyADeviceDoesNotOpen) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  EXPECT_TRUE(platform::TryOpenUsbNode(tree.AddPrinter(0, kElm, Node::Plain)).Ok());
  const std::string busy = tree.AddPrinter(1, kElm, Node::Busy);
  // A busy node here is a directory, so opening it fails with EISDIR.
  const platform::IoStatus folder = platform::TryOpenUsbNode(busy);
  EXPECT_EQ(folder.result, platform::IoResult::Failed);
  EXPECT_EQ(folder.systemError, EISDIR);
  const platform::IoStatus missing = platform::TryOpenUsbNode(tree.Dev().string() + "/usb/lp9");
  EXPECT_EQ(missing.result, platform::IoResult::NotFound);
  EXPECT_EQ(missing.systemError, ENOENT);
  // Refusal is checked only where the fake tree can make a node unopenable.
  if (FakeDeviceTree::CanRefuse()) {
    const platform::IoStatus refused = platform::TryOpenUsbNode(tree.AddPrinter(2, kElm, Node::Refusing));
    EXPECT_EQ(refused.result, platform::IoResult::Denied);
    EXPECT_TRUE(refused.systemError == EACCES || refused.systemError == EPERM) << refused.systemError;
  }

  // A node this process holds open counts as opening, though a second open
  // (here: of something that cannot be opened for writing) would fail.
  struct stat st {};
  // Held nodes are keyed by device and inode, so the stat must be of the same node.
  ASSERT_EQ(::stat(busy.c_str(), &st), 0);
  platform::detail::HoldUsbNode(st.st_dev, st.st_ino);
  const platform::IoStatus held = platform::TryOpenUsbNode(busy);
  // A held node reports Ok with errno 0 although opening the directory would fail.
  EXPECT_TRUE(held.Ok());
  EXPECT_EQ(held.systemError, 0);
  platform::detail::ReleaseUsbNode(st.st_dev, st.st_ino);
  // After release the trial open again really opens and fails.
  EXPECT_FALSE(platform::TryOpenUsbNode(busy).Ok());
}

TEST(UsbDeviceIo, ExchangesBytesThroughTheInterfacePath) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  RawPty printer;
  // Raw mode passes the bytes through the pty unchanged, control byte included.
  printer.MakeRaw();
  ASSERT_FALSE(printer.Slave().empty());
  const std::string node = tree.AddPrinter(0, kElm, printer.Slave());

  platform::UsbDevice device;
  // Opened by interface path; UsbDevice finds the node through the tree.
  ASSERT_TRUE(device.Open(FakeDeviceTree::PrinterPath(0, kElm)));
  // The open device counts as opening for the enumeration's trial open.
  EXPECT_TRUE(platform::TryOpenUsbNode(node).Ok());

  EXPECT_EQ(device.Write("\x1dIC", 3, platform::Deadline::After(1000)), 3);
  EXPECT_EQ(printer.ReceiveText(3), "\x1dIC");
  printer.Send("_MX-Elm");
  char buffer[64] = {};
  std::string reply;
  // One read may return fewer than the seven bytes sent, so reads are gathered until all have
  // come.
  while (reply.size() < 7) {
    const int n = device.Read(buffer, sizeof buffer, platform::Deadline::After(2000));
    ASSERT_GT(n, 0);
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(reply, "_MX-Elm");
  // Nothing to read: 0 once the wait is over.
  EXPECT_EQ(device.Read(buffer, sizeof buffer, platform::Deadline::After(20)), 0);
  // An empty read that times out still records Ok, unlike a write that times out.
  EXPECT_EQ(device.LastReadStatus().result, platform::IoResult::Ok);
}

TEST(UsbDeviceIo, OpenFailuresTellTheReason) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  platform::UsbDevice device;
  // Nothing in the tree yet: the open fails with ENOENT.
  EXPECT_FALSE(device.Open(FakeDeviceTree::PrinterPath(0, kElm)));  // not plugged in
  EXPECT_EQ(device.LastStatus().systemError, ENOENT);
  tree.AddPrinter(0, kElm, Node::Busy);
  EXPECT_FALSE(device.Open(FakeDeviceTree::PrinterPath(0, kElm)));
  EXPECT_FALSE(device.IsOpen());
  char b = 0;
  // I/O on a device that never opened returns -1 and records Gone for both directions.
  EXPECT_EQ(device.Read(&b, 1, platform::Deadline::After(10)), -1);
  EXPECT_EQ(device.Write(&b, 1, platform::Deadline::After(10)), -1);
  EXPECT_EQ(device.LastStatus().result, platform::IoResult::Gone);
  EXPECT_EQ(device.LastReadStatus().result, platform::IoResult::Gone);
}

TEST(UsbDeviceIo, HungUpDeviceReadsAndWritesAsGone) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  RawPty printer;
  printer.MakeRaw();
  tree.AddPrinter(0, kElm, printer.Slave());
  platform::UsbDevice device;
  ASSERT_TRUE(device.Open(FakeDeviceTree::PrinterPath(0, kElm)));
  // Closing the printer side hangs up the node the device holds.
  printer.Close();
  char buffer[16];
  EXPECT_EQ(device.Read(buffer, sizeof buffer, platform::Deadline::After(2000)), -1);
  EXPECT_EQ(device.LastReadStatus().result, platform::IoResult::Gone);
  // The errno kept in the status maps back to Gone as well, so the two agree.
  EXPECT_EQ(platform::StatusFromErrno(device.LastReadStatus().systemError).result, platform::IoResult::Gone);
  EXPECT_EQ(device.Write("x", 1, platform::Deadline::After(2000)), -1);
  EXPECT_EQ(device.LastStatus().result, platform::IoResult::Gone);
}

TEST(UsbDeviceIo, StalledWriteEndsAtItsTimeOrAtCancel) {
  TestEnv env("usb");
  FakeDeviceTree tree(env.Dir());
  RawPty printer;
  printer.MakeRaw();
  tree.AddPrinter(0, kElm, printer.Slave());
  StallPty(printer.Slave());
  platform::UsbDevice device;
  ASSERT_TRUE(device.Open(FakeDeviceTree::PrinterPath(0, kElm)));

  // The stalled line takes nothing: the write returns 0 at its deadline and records TimedOut.
  EXPECT_EQ(device.Write("abc", 3, platform::Deadline::After(50)), 0);
  EXPECT_EQ(device.LastStatus().result, platform::IoResult::TimedOut);

  // A write and a read that would wait a long time end when another thread
  // cancels (whether they were waiting already or start afterwards).
  std::atomic<int> written{-2};
  // -2 is no value Read or Write returns, so it shows whether a thread has finished.
  std::atomic<int> read{-2};
  // Deadlines of ten minutes: only Cancel can end these calls within the test.
  std::thread writer([&] { written = device.Write("abc", 3, platform::Deadline::After(600000)); });
  std::thread reader([&] {
    char b[4];
    read = device.Read(b, sizeof b, platform::Deadline::After(600000));
  });
  // The pause lets the calls start waiting before Cancel, though either order must end them.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  device.Cancel();
  writer.join();
  // Joining first makes both results and statuses final before they are checked.
  reader.join();
  EXPECT_EQ(written.load(), 0);
  EXPECT_EQ(read.load(), 0);
  // Cancelled, not TimedOut, tells the caller the wait was cut short rather than used up.
  EXPECT_EQ(device.LastStatus().result, platform::IoResult::Cancelled);
  EXPECT_EQ(device.LastReadStatus().result, platform::IoResult::Cancelled);
  device.Close();
  // Close after a cancel leaves the device closed.
  EXPECT_FALSE(device.IsOpen());
}

}  // namespace
