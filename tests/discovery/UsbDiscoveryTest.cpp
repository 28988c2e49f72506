#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/FindUsbList.h"
#include "discovery/RegistUsb.h"
#include "discovery/UsbIdentity.h"
#include "discovery/UsbObserver.h"
#include "tests/support/FakeDeviceTree.h"
#include "tests/support/TestEnv.h"

namespace {

using Node = FakeDeviceTree::NodeKind;
using UsbIds = FakeDeviceTree::UsbIds;

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

const UsbIds kElmA{"3a5c", "0a5b", "SN-A"};
const UsbIds kElmB{"3a5c", "0a5b", "SN-B"};
const UsbIds kAlder{"3a5c", "0a1b", "SN-C"};
const UsbIds kForeign{"1111", "0a5b", "F1"};
const UsbIds kPartner{"3b21", "0101", ""};
const UsbIds kPartnerOtherProduct{"3b21", "0999", "P2"};

TEST(UsbPathParts, ReadTheIdsAndTheSerialPart) {
  struct Case {
    const char* path;
    const char* vid;
    const char* pid;
    const char* serial;
  } cases[] = {
      {"\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#sn-a#usblp", "3a5c", "0a5b", "sn-a"},
      {"\\\\?\\USB#VID_3A5C&PID_0A5B#5&2c3b&0&1#{28d78fad}", "3A5C", "0A5B", "5&2c3b&0&1"},
      {"\\\\?\\usb#vid_3a5c&pid_0a5b##usblp", "3a5c", "0a5b", ""},
      {"\\\\?\\usb#vid_3a5c&pid_0a", "3a5c", "", ""},  // cut short
      {"/dev/usb/lp0", "", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(UsbPathVendorId(c.path), c.vid);
    EXPECT_EQ(UsbPathProductId(c.path), c.pid);
    EXPECT_EQ(UsbPathSerialPart(c.path), c.serial);
  }
}

TEST(UsbFilter, MatchesTheTableAndNothingElse) {
  CFindUsbList& filter = *CFindUsbList::GetInstance();
  filter.AddFilterTable();
  struct Case {
    const char* path;
    bool listed;
  } cases[] = {
      {"\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#x#usblp", true},  // any product of the maker
      {"\\\\?\\usb#vid_3A5C&pid_ffff&mi_00#x#usblp", true},
      {"\\\\?\\usb#vid_3b21&pid_0101&mi_00#x#usblp", true},  // a partner pair
      {"\\\\?\\usb#vid_3d44&pid_0A10&mi_00#x#usblp", true},
      {"\\\\?\\usb#vid_3b21&pid_0999&mi_00#x#usblp", false},  // partner vendor, other product
      {"\\\\?\\usb#vid_1111&pid_0a5b&mi_00#x#usblp", false},  // another vendor
      {"\\\\?\\usb#pid_0a5b#x#", false},                      // no vendor id
      {"/dev/usb/lp0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(filter.CheckFilter(c.path), c.listed) << c.path;

  // The serial allow list admits a device the ids do not.
  filter.SerialAllowList().Add("Lab-7");
  EXPECT_TRUE(filter.CheckFilter("\\\\?\\usb#vid_1111&pid_2222&mi_00#lab-7#usblp"));
  filter.SerialAllowList().RemoveAll();
  EXPECT_FALSE(filter.CheckFilter("\\\\?\\usb#vid_1111&pid_2222&mi_00#lab-7#usblp"));
}

TEST(UsbFilter, EntriesAreNormalisedAndAddedOnce) {
  CFindUsbList& filter = *CFindUsbList::GetInstance();
  filter.AddFilterTable();
  const int before = filter.FilterList().GetCount();
  filter.AddFilterTable();
  filter.AddFindList("3A5C", "");
  EXPECT_EQ(filter.FilterList().GetCount(), before);
  EXPECT_EQ(filter.FilterList().GetAt(0), "vid_3a5c&pid_0000");
  filter.AddFindList("VID_1234", "abcd");
  EXPECT_GE(filter.FilterList().Find("vid_1234&pid_abcd"), 0);
  // A wildcard vendor: only the product id counts.
  EXPECT_FALSE(filter.CheckFilter("\\\\?\\usb#vid_9999&pid_7777#x#"));
  filter.AddFindList("", "7777");
  EXPECT_TRUE(filter.CheckFilter("\\\\?\\usb#vid_9999&pid_7777#x#"));
}

class UsbEnumerate : public testing::Test {
 protected:
  TestEnv env_{"usbd"};
  FakeDeviceTree tree_{env_.Dir()};
};

TEST_F(UsbEnumerate, ListsFilteredDevicesThatOpen) {
  tree_.AddPrinter(0, kElmA);
  tree_.AddPrinter(1, kForeign);
  tree_.AddPrinter(2, kElmB);
  tree_.AddPrinter(3, kPartner);
  tree_.AddPrinter(4, kPartnerOtherProduct);
  tree_.AddPrinter(5, kAlder, Node::Busy);  // held by another program

  CRegistUsb usb;
  usb.SetUseFilter(true);
  usb.EnumerateAll();
  const std::vector<UsbDeviceRecord>& r = usb.Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].path.Str(), FakeDeviceTree::PrinterPath(0, kElmA));
  EXPECT_EQ(r[1].path.Str(), FakeDeviceTree::PrinterPath(2, kElmB));
  EXPECT_EQ(r[2].path.Str(), FakeDeviceTree::PrinterPath(3, kPartner));
  // Two printers with one product id: numbered 1 and 2, named by position.
  EXPECT_EQ(r[0].name, "USB01:");
  EXPECT_EQ(r[1].name, "USB02:");
  EXPECT_EQ(r[2].name, "USB03:");
  EXPECT_EQ(r[0].instance, 1);
  EXPECT_EQ(r[1].instance, 2);
  EXPECT_EQ(r[2].instance, 1);
  EXPECT_EQ(r[0].productId, "0a5b");
  EXPECT_EQ(r[0].vendorId, "3a5c");
  EXPECT_EQ(r[0].serial, "sn-a");
  EXPECT_EQ(r[2].serial, "1-4");  // no serial number: the bus place

  EXPECT_EQ(usb.FindByProductId("0A5B").Str(),
            FakeDeviceTree::PrinterPath(0, kElmA) + "|" + FakeDeviceTree::PrinterPath(2, kElmB));
  EXPECT_EQ(usb.FindByProductId("0101").Str(), FakeDeviceTree::PrinterPath(3, kPartner));
  EXPECT_EQ(usb.FindByProductId("0a1b"), "");
  EXPECT_EQ(usb.FindBySerial("SN-B").Str(), FakeDeviceTree::PrinterPath(2, kElmB));
  EXPECT_EQ(usb.FindBySerial(""), "");

  // Without the filter every device that opens is listed.
  CRegistUsb all;
  all.EnumerateAll();
  EXPECT_EQ(all.Records().size(), 5u);
}

TEST_F(UsbEnumerate, HidInterfacesComeFirst) {
  tree_.AddPrinter(0, kElmA);
  tree_.AddHid(0, kAlder);
  tree_.AddHid(1, kForeign);
  CRegistUsb usb;
  usb.SetUseFilter(true);
  usb.EnumerateAll();
  const std::vector<XStringA> paths = usb.GetPaths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "\\\\?\\hid#vid_3a5c&pid_0a1b&mi_00#sn-c#hidraw");
  EXPECT_EQ(paths[1].Str(), FakeDeviceTree::PrinterPath(0, kElmA));
}

TEST_F(UsbEnumerate, DeviceWithoutRightsIsNotListedButNamed) {
  if (!FakeDeviceTree::CanRefuse()) GTEST_SKIP() << "no way to refuse an open here";
  tree_.AddPrinter(0, kElmA, Node::Refusing);
  tree_.AddPrinter(1, kElmB);
  CRegistUsb usb;
  usb.SetUseFilter(true);
  usb.EnumerateAll();
  ASSERT_EQ(usb.Records().size(), 1u);
  EXPECT_EQ(usb.Records()[0].name, "USB01:");
  ASSERT_EQ(usb.RefusedPaths().size(), 1u);
  EXPECT_EQ(usb.RefusedPaths()[0].Str(), FakeDeviceTree::PrinterPath(0, kElmA));
}

// Records every callback of one registered path.
struct Calls {
  std::mutex lock;
  std::vector<bool> seen;
  void Add(bool present) {
    std::lock_guard<std::mutex> g(lock);
    seen.push_back(present);
  }
  CUsbObserver::Callback Callback() {
    return [this](bool present, const platform::UsbInterface&) { Add(present); };
  }
  std::vector<bool> Get() {
    std::lock_guard<std::mutex> g(lock);
    return seen;
  }
};

TEST_F(UsbEnumerate, ObserverWithNothingRegisteredSuspends) {
  CUsbObserver observer;
  EXPECT_TRUE(WaitFor([&] { return observer.GetState() == XThread::Suspended; }));
  EXPECT_EQ(observer.WatchCount(), 0);
}

TEST_F(UsbEnumerate, ObserverReportsEachChangeOnce) {
  tree_.AddPrinter(0, kElmA);
  const XStringA path = FakeDeviceTree::PrinterPath(0, kElmA).c_str();
  CUsbObserver observer;
  ASSERT_TRUE(WaitFor([&] { return observer.GetState() == XThread::Suspended; }));
  Calls calls;
  observer.Register(path, calls.Callback());
  // A new entry starts absent: the first pass reports the device present.
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 1; }));

  tree_.RemovePrinter(0);
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 2; }));
  tree_.AddPrinter(0, kElmA);
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 3; }));
  // Several more passes change nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * CUsbObserver::kIntervalMs));
  EXPECT_EQ(calls.Get(), (std::vector<bool>{true, false, true}));

  // After Unregister no callback comes, and the idle thread suspends.
  observer.Unregister(path);
  tree_.RemovePrinter(0);
  EXPECT_TRUE(WaitFor([&] { return observer.GetState() == XThread::Suspended; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * CUsbObserver::kIntervalMs));
  EXPECT_EQ(calls.Get().size(), 3u);
}

// An open port's printer is watched whether or not the filter holds it.
TEST_F(UsbEnumerate, ObserverWatchesAPrinterOutsideTheFilter) {
  tree_.AddPrinter(0, kForeign);
  CUsbObserver observer;
  Calls calls;
  observer.Register(FakeDeviceTree::PrinterPath(0, kForeign).c_str(), calls.Callback(), true, "1-1");
  tree_.RemovePrinter(0);
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 1; }));
  tree_.AddPrinter(0, kForeign);
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 2; }));
  EXPECT_EQ(calls.Get(), (std::vector<bool>{false, true}));
}

const UsbIds kTwin{"3a5c", "0a5b", "SAME-1"};

std::string TwinPath(const char* place) {
  return "\\\\?\\usb#vid_3a5c&pid_0a5b&mi_00#same-1&" + std::string(place) + "#usblp";
}

// Two printers that report one serial number are both listed, under paths
// told apart by their place on the bus.
TEST_F(UsbEnumerate, TwoPrintersWithOneSerialAreBothListed) {
  tree_.AddPrinter(0, kTwin);
  tree_.AddPrinter(1, kTwin);
  CRegistUsb usb;
  usb.SetUseFilter(true);
  usb.EnumerateAll();
  ASSERT_EQ(usb.Records().size(), 2u);
  EXPECT_EQ(usb.Records()[0].path.Str(), TwinPath("1-1"));
  EXPECT_EQ(usb.Records()[1].path.Str(), TwinPath("1-2"));
  EXPECT_EQ(usb.Records()[1].name, "USB02:");
  EXPECT_EQ(UsbPathWithoutPlace(TwinPath("1-2").c_str()).Str(), FakeDeviceTree::PrinterPath(0, kTwin));

  // Alone again, a printer has its plain path.
  tree_.RemovePrinter(1);
  CRegistUsb alone;
  alone.SetUseFilter(true);
  alone.EnumerateAll();
  ASSERT_EQ(alone.Records().size(), 1u);
  EXPECT_EQ(alone.Records()[0].path.Str(), FakeDeviceTree::PrinterPath(0, kTwin));
}

// The observer of printer A reports it gone when A is unplugged, though B
// with the same serial number stays, and back only when A returns.
TEST_F(UsbEnumerate, ObserverNeverTakesATwinForItsPrinter) {
  tree_.AddPrinter(0, kTwin);
  tree_.AddPrinter(1, kTwin);
  CUsbObserver observer;
  Calls calls;
  observer.Register(TwinPath("1-1").c_str(), calls.Callback(), true, "1-1");
  tree_.RemovePrinter(0);
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * CUsbObserver::kIntervalMs));
  EXPECT_EQ(calls.Get(), (std::vector<bool>{false}));
  tree_.AddPrinter(0, kTwin);
  ASSERT_TRUE(WaitFor([&] { return calls.Get().size() == 2; }));
  EXPECT_EQ(calls.Get(), (std::vector<bool>{false, true}));
}

platform::UsbInterface At(const std::string& path, const std::string& place) {
  platform::UsbInterface i;
  i.path = path;
  i.node = "/dev/usb/lp-" + place;
  i.place = place;
  return i;
}

// Which present interface an open port's printer is, step after step.
TEST(UsbIdentity, FollowsItsPrinterAndNeverAnother) {
  const std::string plain = FakeDeviceTree::PrinterPath(0, kTwin);
  struct Step {
    std::vector<platform::UsbInterface> present;
    const char* found;  // place of the interface found, "" for none
  };
  // Opened alone at 1-1.
  CUsbIdentity alone(plain.c_str(), "1-1");
  const Step aloneSteps[] = {
      {{At(plain, "1-1")}, "1-1"},
      {{}, ""},
      {{At(plain, "1-5")}, "1-5"},                                        // plugged in elsewhere: followed
      {{At(TwinPath("1-5"), "1-5"), At(TwinPath("1-2"), "1-2")}, "1-5"},  // a twin came: found in place
      {{At(plain, "1-2")}, ""},                                           // gone; the twin is not it
      {{At(plain, "1-5")}, "1-5"},
  };
  for (const Step& step : aloneSteps) {
    const platform::UsbInterface* found = alone.Find(step.present);
    EXPECT_EQ(found != nullptr ? found->place : std::string(), step.found);
  }
  // Opened while a twin was there.
  CUsbIdentity twin(TwinPath("1-1").c_str(), "1-1");
  const Step twinSteps[] = {
      {{At(plain, "1-2")}, ""},  // the twin alone, with the plain path
      {{At(plain, "1-1")}, "1-1"},
  };
  for (const Step& step : twinSteps) {
    const platform::UsbInterface* found = twin.Find(step.present);
    EXPECT_EQ(found != nullptr ? found->place : std::string(), step.found);
  }
  // A path stored while a twin was there opens its printer alone later.
  CUsbIdentity stored(TwinPath("1-1").c_str(), "");
  const std::vector<platform::UsbInterface> present = {At(plain, "1-2"), At(plain, "1-1")};
  const platform::UsbInterface* found = stored.Find(present);
  EXPECT_EQ(found != nullptr ? found->place : std::string(), "1-1");
}

}  // namespace
