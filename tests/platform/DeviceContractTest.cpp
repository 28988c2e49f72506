#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/Deadline.h"
#include "platform/Device.h"
#include "platform/IoStatus.h"
#include "platform/ParallelDevice.h"
#include "platform/SerialDevice.h"
#include "platform/UsbDevice.h"
#include "platform/posix/IoErrno.h"
#include "tests/support/Pty.h"
#include "tests/support/StallPty.h"

namespace {

using platform::IoResult;

constexpr IoResult kAllResults[] = {IoResult::Ok,   IoResult::TimedOut, IoResult::Cancelled, IoResult::Gone,
                                    IoResult::Busy, IoResult::Denied,   IoResult::NotFound,  IoResult::Failed};

// errno is translated in one place; the ports log the number beside the
// result, so a result without a failing call must carry the number that
// reads back as the same result ("not found" is 2 in the port trace lines).
TEST(IoStatus, ErrnoTranslatesToOneResult) {
  const struct {
    int error;
    IoResult result;
  } cases[] = {
      {0, IoResult::Ok},
      {ENOENT, IoResult::NotFound},
      {EACCES, IoResult::Denied},
      {EPERM, IoResult::Denied},
      {EBUSY, IoResult::Busy},
      {ENODEV, IoResult::Gone},
      {EIO, IoResult::Gone},
      {ENXIO, IoResult::Gone},
      {ESHUTDOWN, IoResult::Gone},
      {ETIMEDOUT, IoResult::TimedOut},
      {ECANCELED, IoResult::Cancelled},
      {EINVAL, IoResult::Failed},
      {ENOTTY, IoResult::Failed},
      {EBADF, IoResult::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    const platform::IoStatus status = platform::StatusFromErrno(c.error);
    EXPECT_EQ(status.result, c.result);
    EXPECT_EQ(status.systemError, c.error);
    EXPECT_EQ(static_cast<bool>(status), c.error == 0);
  }
  EXPECT_EQ(platform::StatusOf(IoResult::NotFound).systemError, 2);
  std::set<std::string> names;
  for (const IoResult r : kAllResults) {
    SCOPED_TRACE(platform::IoResultName(r));
    EXPECT_EQ(platform::StatusFromErrno(platform::StatusOf(r).systemError).result, r);
    EXPECT_STRNE(platform::IoResultName(r), "unknown");
    names.insert(platform::IoResultName(r));
  }
  EXPECT_EQ(names.size(), std::size(kAllResults));
}

TEST(Deadline, TellsWhatIsLeftWithoutWaiting) {
  for (const int ms : {0, -1, -100000}) {
    SCOPED_TRACE(ms);
    const platform::Deadline passed = platform::Deadline::After(ms);
    EXPECT_TRUE(passed.Expired());
    EXPECT_EQ(passed.RemainingMs(), 0);
  }
  const platform::Deadline later = platform::Deadline::After(600000);
  EXPECT_FALSE(later.Expired());
  EXPECT_GT(later.RemainingMs(), 0);
  EXPECT_LE(later.RemainingMs(), 600000);
  EXPECT_GE(later.ElapsedMs(), 0);
}

struct DeviceKind {
  const char* name;
  std::function<std::unique_ptr<platform::Device>()> make;
};

const DeviceKind kDevices[] = {
    {"serial", [] { return std::make_unique<platform::SerialDevice>(); }},
    {"usb", [] { return std::make_unique<platform::UsbDevice>(); }},
    {"parallel", [] { return std::make_unique<platform::ParallelDevice>(); }},
};

// Every device keeps the contract the ports rely on: a name that resolves to
// nothing opens as not found with the system's "no such file" number, a
// closed device reads and writes as gone, and Cancel and Close are safe on
// a device that never opened.
TEST(DeviceContract, EveryDeviceAnswersAMissingOrClosedDeviceAlike) {
  for (const DeviceKind& d : kDevices) {
    SCOPED_TRACE(d.name);
    for (const std::string path : {"", "/nonexistent/velmara-device"}) {
      SCOPED_TRACE(path);
      std::unique_ptr<platform::Device> device = d.make();
      const platform::IoStatus opened = device->Open(path);
      EXPECT_EQ(opened.result, IoResult::NotFound);
      EXPECT_EQ(opened.systemError, ENOENT);
      EXPECT_EQ(device->LastStatus().result, IoResult::NotFound);
      EXPECT_FALSE(device->IsOpen());
      device->Cancel();
      char b = 0;
      EXPECT_EQ(device->Write(&b, 1, platform::Deadline::After(10)), -1);
      EXPECT_EQ(device->LastStatus().result, IoResult::Gone);
      EXPECT_EQ(device->Read(&b, 1, platform::Deadline::After(10)), -1);
      EXPECT_EQ(device->LastReadStatus().result, IoResult::Gone);
      device->Close();
      device->Close();
    }
  }
}

// A printer that takes no data: a write ends at its deadline (TimedOut),
// and one with time to spare ends when another thread cancels (Cancelled),
// whether it was waiting already or starts afterwards; a read cancelled
// meanwhile is no failure. Each device over a pseudo-terminal that nobody
// reads.
TEST(DeviceContract, EveryDeviceEndsAStalledWriteAtItsDeadlineOrAtCancel) {
  for (const DeviceKind& d : kDevices) {
    SCOPED_TRACE(d.name);
    RawPty printer;
    ASSERT_FALSE(printer.Slave().empty());
    StallPty(printer.Slave());
    std::unique_ptr<platform::Device> device = d.make();
    ASSERT_TRUE(device->Open(printer.Slave()));

    EXPECT_EQ(device->Write("abc", 3, platform::Deadline::After(50)), 0);
    EXPECT_EQ(device->LastStatus().result, IoResult::TimedOut);

    std::atomic<int> written{-2};
    std::atomic<int> read{-2};
    std::thread writer([&] { written = device->Write("abc", 3, platform::Deadline::After(600000)); });
    std::thread reader([&] {
      char b[4];
      read = device->Read(b, sizeof b, platform::Deadline::After(600000));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device->Cancel();
    writer.join();
    reader.join();
    EXPECT_EQ(written.load(), 0);
    EXPECT_EQ(device->LastStatus().result, IoResult::Cancelled);
    EXPECT_EQ(read.load(), 0);
    device->Close();
    EXPECT_FALSE(device->IsOpen());
  }
}

}  // namespace
