#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/FindUsbList.h"
#include "discovery/RegistUsb.h"
#include "discovery/UsbObserver.h"
#include "port/PortListMng.h"
#include "port/PortUsb.h"
#include "printersim/Simulator.h"
#include "tests/port/PortTestEnv.h"
#include "tests/support/FakeDeviceTree.h"
#include "tests/support/StallPty.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Node = FakeDeviceTree::NodeKind;
using UsbIds = FakeDeviceTree::UsbIds;

using porttest::kIdentifyModel;
const UsbIds kElm{"3A5C", "0A5B", "SN0001"};  // the catalogue's MX-Elm
const UsbIds kSecondElm{"3a5c", "0a5b", "SN0002"};
const UsbIds kAlder{"3a5c", "0a1b", "SN0003"};
const UsbIds kForeign{"1111", "0c0c", "F0001"};

// A simulated MX-Elm whose pseudo-terminal stands in for the usblp node of
// printer lp0 in a fake sysfs tree.
class UsbPort : public ::testing::Test {
 protected:
  void SetUp() override {
    CPortListMng::DestroyInstance();
    mng_ = CPortListMng::GetInstance();
    tree_ = std::make_unique<FakeDeviceTree>(env_.Dir() / "usb");
  }
  void TearDown() override {
    // Ports a failed test left open go before the folder they log to.
    for (int id : opened_) {
      while (mng_->ClosePort(id, 0) > 0) {
      }
      while (mng_->Remove(id, 0) > 0) {
      }
    }
    sim_.reset();
    CPortListMng::DestroyInstance();
  }
  void PlugPrinter(int n = 0, const UsbIds& ids = kElm) {
    if (!sim_) {
      sim_ = std::make_unique<printersim::Simulator>();
      slave_ = sim_->StartPty();
      ASSERT_FALSE(slave_.empty());
    }
    tree_->AddPrinter(n, ids, slave_);
  }
  // Opens a USB port as the device connection does; 0 when it did not open.
  int Open(const char* name) {
    const int id = mng_->Create(PortTypeUsb, name);
    if (id == 0) return 0;
    mng_->SetConnectMode(id, ConnectModePrinter);
    if (mng_->OpenPort(id, 0) > 0) {
      opened_.push_back(id);
      return id;
    }
    mng_->Remove(id, 0);
    return 0;
  }
  void Close(int id) {
    mng_->ClosePort(id, 0);
    mng_->Remove(id, 0);
    opened_.erase(std::remove(opened_.begin(), opened_.end(), id), opened_.end());
  }
  std::string Identify(int id) { return porttest::Identify(*mng_, id); }
  std::string PhysicalName(int id) { return mng_->SetObject("", id)->m_physicalPortName.Str(); }
  static XStringA Resolve(const char* name) { return CPortUsb::ResolvePortName(name, 0); }

  porttest::Env env_;
  CPortListMng* mng_ = nullptr;
  std::unique_ptr<FakeDeviceTree> tree_;
  std::unique_ptr<printersim::Simulator> sim_;
  std::string slave_;
  std::vector<int> opened_;
};

const std::string kElmReply("_MX-Elm\0", 8);

TEST_F(UsbPort, EveryNameFormOpensTheSamePrinter) {
  PlugPrinter();
  tree_->AddPrinter(1, kAlder);
  tree_->AddPrinter(2, kForeign);
  const std::string path = FakeDeviceTree::PrinterPath(0, kElm);
  std::string upperPath = path;
  for (char& c : upperPath) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string node = (tree_->Dev() / "usb" / "lp0").string();

  const std::string forms[] = {"USB01", "usb01:",  "USB",    "USB00",  "pid_0A5B", "0a5b",
                               path,    upperPath, "MX-Elm", "mx-elm", "SN0001",   node};
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    const int id = Open(form.c_str());
    ASSERT_NE(id, 0);
    EXPECT_EQ(PhysicalName(id), path);
    EXPECT_TRUE(mng_->IsConnected(id));
    EXPECT_EQ(Identify(id), kElmReply);
    Close(id);
  }
  EXPECT_EQ(sim_->CommandLog().size(), std::size(forms));
  // No hot-plug lines for a printer that stayed where it was.
  EXPECT_EQ(env_.CountLog("PortUsb", "usb disconnect"), 0);
  EXPECT_EQ(env_.CountLog("PortUsb", "usb connect"), 0);
}

TEST_F(UsbPort, NamesResolveByTheUsbForms) {
  tree_->AddPrinter(0, kElm);
  tree_->AddPrinter(1, kAlder);
  tree_->AddPrinter(2, kForeign);
  tree_->AddPrinter(3, kSecondElm);
  const std::string elm = FakeDeviceTree::PrinterPath(0, kElm);
  const std::string alder = FakeDeviceTree::PrinterPath(1, kAlder);
  const std::string second = FakeDeviceTree::PrinterPath(3, kSecondElm);
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"USB02", alder},
      {"usb3:", second},
      {"USB99", second},  // beyond the list: the last entry
      {"mx-alder plus", alder},
      {"MX-ALDER", alder},
      {"MX-Alder Pl", ""},
      {"pid_0a5b", elm + "|" + second},  // two printers: both, and no port opens
      {"0A5B", elm + "|" + second},
      {"sn0003", alder},  // not in the catalogue: a serial part
      {"pid_0a5", ""},    // not four hexadecimal digits
      {"pid_0c0c", ""},   // a vendor outside the filter is not listed
      {"0c0c", ""},
      {"MX-Mecha M58", ""},  // in the catalogue without a product id
      {"\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#gone#usblp", "\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#gone#usblp"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.name).Str(), c.path) << c.name;

  EXPECT_EQ(Open("pid_0a5b"), 0);
  tree_->RemovePrinter(0);
  tree_->RemovePrinter(1);
  tree_->RemovePrinter(3);
  EXPECT_EQ(Resolve("USB01").Str(), "");  // an empty list
}

TEST_F(UsbPort, UnplugAndPlugBackWhileOpen) {
  PlugPrinter();
  const int id = Open("USB01");
  ASSERT_NE(id, 0);
  auto* port = static_cast<CPortUsb*>(mng_->SetObject("", id));
  ASSERT_TRUE(porttest::WaitFor([&] { return port->ObservedPaths() == 1; }));
  EXPECT_EQ(Identify(id), kElmReply);

  // Unplugged: the entry leaves sysfs and the node hangs up.
  tree_->RemovePrinter(0);
  slave_ = sim_->DropLink();
  ASSERT_TRUE(porttest::WaitFor([&] { return !mng_->IsConnected(id); }));
  EXPECT_FALSE(port->DevicePresent());
  // More observer passes add nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * 100));
  EXPECT_EQ(env_.CountLog("PortUsb", "usb disconnect"), 1);
  CTRVQueue q;
  EXPECT_EQ(mng_->Read(id, q, 1, 200, 0), 0);
  EXPECT_LT(mng_->Write(id, kIdentifyModel.data(), 3), 3);  // fails at once, no hang
  EXPECT_EQ(env_.CountLog("PortUsb", "disconnect in write"), 1);
  EXPECT_FALSE(mng_->IsConnected(id));

  // Plugged in again: the same path comes back with a new node.
  sim_->ClearCommandLog();
  PlugPrinter();
  ASSERT_TRUE(porttest::WaitFor([&] { return mng_->IsConnected(id); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * 100));
  EXPECT_EQ(env_.CountLog("PortUsb", "usb connect"), 1);
  EXPECT_EQ(env_.CountLog("PortUsb", "usb disconnect"), 1);
  EXPECT_TRUE(port->DevicePresent());
  EXPECT_EQ(Identify(id), kElmReply);
  EXPECT_EQ(sim_->CommandLog(), (std::vector<std::string>{"GS I C"}));

  Close(id);
}

// The main window lists printers of any vendor; one outside the filter
// opens by its path, and its unplug and return are reported as for any.
TEST_F(UsbPort, PrinterOutsideTheFilterIsWatchedToo) {
  PlugPrinter(0, kForeign);
  const int id = Open(FakeDeviceTree::PrinterPath(0, kForeign).c_str());
  ASSERT_NE(id, 0);
  EXPECT_EQ(Identify(id), kElmReply);
  tree_->RemovePrinter(0);
  slave_ = sim_->DropLink();
  ASSERT_TRUE(porttest::WaitFor([&] { return !mng_->IsConnected(id); }));
  PlugPrinter(0, kForeign);
  ASSERT_TRUE(porttest::WaitFor([&] { return mng_->IsConnected(id); }));
  EXPECT_EQ(Identify(id), kElmReply);
  EXPECT_EQ(env_.CountLog("PortUsb", "usb disconnect"), 1);
  EXPECT_EQ(env_.CountLog("PortUsb", "usb connect"), 1);
  Close(id);
}

// In a process that has not enumerated yet (no filter installed), a printer
// unplugged right after the open, before the observer's first pass, still
// takes the port off-line.
TEST_F(UsbPort, UnplugRightAfterTheFirstOpenInAProcess) {
  for (const UsbIds& ids : {kElm, kForeign}) {
    SCOPED_TRACE(ids.vendorId);
    CFindUsbList::DestroyInstance();
    PlugPrinter(0, ids);
    const int id = Open(FakeDeviceTree::PrinterPath(0, ids).c_str());
    ASSERT_NE(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tree_->RemovePrinter(0);
    slave_ = sim_->DropLink();
    EXPECT_TRUE(porttest::WaitFor([&] { return !mng_->IsConnected(id); }));
    Close(id);
  }
  EXPECT_EQ(env_.CountLog("PortUsb", "usb disconnect"), 2);
}

// Two printers report one serial number: both are listed and reachable, and
// a port on A never talks to B, not after A hangs up and goes, nor when a
// printer with that serial comes back at another place.
TEST_F(UsbPort, TwoPrintersWithOneSerialStayApart) {
  const UsbIds twin{"3a5c", "0a5b", "TWIN"};
  PlugPrinter(0, twin);
  printersim::Options alder;
  alder.model = "MX-Alder";
  printersim::Simulator b(alder);
  const std::string bSlave = b.StartPty();
  tree_->AddPrinter(1, twin, bSlave);

  CRegistUsb usb;
  usb.SetUseFilter(true);
  usb.EnumerateAll();
  ASSERT_EQ(usb.Records().size(), 2u);
  const int onB = Open("USB02");
  ASSERT_NE(onB, 0);
  EXPECT_EQ(Identify(onB).substr(0, 8), "_MX-Alde");
  Close(onB);

  const int id = Open("USB01");
  ASSERT_NE(id, 0);
  EXPECT_EQ(Identify(id), kElmReply);
  // A hangs up, then is unplugged; B stays.
  slave_ = sim_->DropLink();
  tree_->RemovePrinter(0);
  ASSERT_TRUE(porttest::WaitFor([&] { return !mng_->IsConnected(id); }));
  for (int i = 0; i < 3; ++i) EXPECT_LT(mng_->Write(id, kIdentifyModel.data(), 3), 3);
  // B is unplugged and plugged in at another place, alone with that serial.
  tree_->RemovePrinter(1);
  tree_->AddPrinter(4, twin, bSlave);
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * CUsbObserver::kIntervalMs));
  EXPECT_FALSE(mng_->IsConnected(id));
  EXPECT_LT(mng_->Write(id, kIdentifyModel.data(), 3), 3);
  EXPECT_EQ(b.CommandLog().size(), 1u) << "B got only the one identify of its own port";
  EXPECT_EQ(env_.CountLog("PortUsb", "usb connect"), 0);
  Close(id);
}

// A port opened on a printer alone stays with it when a printer with the
// same serial number is plugged in beside it and the first one then hangs
// up and goes.
TEST_F(UsbPort, APortOnAPrinterAloneNeverMovesToItsTwin) {
  const UsbIds twin{"3a5c", "0a5b", "TWIN"};
  PlugPrinter(0, twin);
  const int id = Open("USB01");
  ASSERT_NE(id, 0);
  EXPECT_EQ(PhysicalName(id), FakeDeviceTree::PrinterPath(0, twin));
  printersim::Options alder;
  alder.model = "MX-Alder";
  printersim::Simulator b(alder);
  tree_->AddPrinter(1, twin, b.StartPty());
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * CUsbObserver::kIntervalMs));
  EXPECT_TRUE(mng_->IsConnected(id));
  EXPECT_EQ(Identify(id), kElmReply);

  // Hung up: a write (its stale descriptor is reopened in place), then gone.
  slave_ = sim_->DropLink();
  mng_->Write(id, kIdentifyModel.data(), 3);
  tree_->RemovePrinter(0);
  ASSERT_TRUE(porttest::WaitFor([&] { return !mng_->IsConnected(id); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * CUsbObserver::kIntervalMs));
  for (int i = 0; i < 3; ++i) EXPECT_LT(mng_->Write(id, kIdentifyModel.data(), 3), 3);
  EXPECT_FALSE(mng_->IsConnected(id));
  EXPECT_TRUE(b.CommandLog().empty());
  Close(id);
}

TEST_F(UsbPort, ClosingUnregistersAndEndsAStalledWrite) {
  // The test plays a printer that never reads: the pty fills up.
  porttest::RawPty printer;
  ASSERT_FALSE(printer.Slave().empty());
  tree_->AddPrinter(0, kElm, printer.Slave());
  StallPty(printer.Slave());

  CPortUsb port;
  port.portId = 100;
  port.useReadThread = false;
  ASSERT_TRUE(port.CreateDeviceOption(PortTypeUsb, "USB01"));
  ASSERT_TRUE(port.OpenPort());
  // Nothing to read: 0 once the wait is over.
  std::uint8_t b[16];
  EXPECT_EQ(port.ReadPort(b, sizeof b), 0);

  // A write of 4096 bytes may wait (4096 + 100) * 50 ms; closing ends it.
  std::atomic<int> result{-2};
  std::thread writer([&] {
    const std::vector<std::uint8_t> bytes(4096, 0x41);
    result = port.WritePort(bytes.data(), static_cast<int>(bytes.size()), 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  port.ClosePort();
  ASSERT_TRUE(porttest::WaitFor([&] { return result.load() != -2; }, 30000));
  writer.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(port.ObservedPaths(), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.WritePort(b, 1, 0), -1);  // closed: invalid
}

TEST_F(UsbPort, WriteThatNeverCompletesGivesUp) {
  porttest::RawPty printer;
  tree_->AddPrinter(0, kElm, printer.Slave());
  StallPty(printer.Slave());
  CPortUsb port;
  port.portId = 100;
  port.useReadThread = false;
  ASSERT_TRUE(port.CreateDeviceOption(PortTypeUsb, "0a5b"));
  ASSERT_TRUE(port.OpenPort());
  // One byte: given up after (1 + 100) * 50 ms.
  const std::uint8_t one = 0x41;
  EXPECT_EQ(port.WritePort(&one, 1, 0), -1);
  EXPECT_TRUE(port.IsConnected());  // a stalled printer is not an unplugged one
  port.ClosePort();
}

// An exchange bounds its command by its own time-out: a stalled printer
// holds it about that long, not the write's own limit ((3 + 100) * 50 ms).
TEST_F(UsbPort, StalledPrinterHoldsATimedWriteNoLongerThanItsLimit) {
  porttest::RawPty printer;
  tree_->AddPrinter(0, kElm, printer.Slave());
  StallPty(printer.Slave());
  const int id = Open("USB01");
  ASSERT_GT(id, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_LT(mng_->WriteWithin(id, kIdentifyModel.data(), 3, 300), 3);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 1500) << "300 ms and a small margin";
  EXPECT_TRUE(mng_->IsConnected(id));
  Close(id);
}

TEST_F(UsbPort, PrinterThatCannotBeOpenedFailsAtOpen) {
  tree_->AddPrinter(0, kElm, Node::Busy);
  EXPECT_EQ(Open("\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#sn0001#usblp"), 0);
  EXPECT_EQ(env_.CountLog("PortUsb", "-port is INVALID_HANDLE_VALUE"), 1);
  // The empty name makes no port at all.
  EXPECT_EQ(mng_->Create(PortTypeUsb, ""), 0);
}

}  // namespace
