// The USB port's presence rules as a table: which notices change the port,
// when it reads, and what a failed read or write does with the descriptor.
// Real devices in a fake sysfs tree: PortUsbTest.
#include <gtest/gtest.h>

#include "port/PortTypes.h"
#include "port/src/UsbLinkRules.h"

namespace {

using Io = UsbLinkRules::Io;
using Notice = UsbLinkRules::Notice;
using AfterRead = UsbLinkRules::AfterRead;
using AfterWrite = UsbLinkRules::AfterWrite;

// OnNotice compares a connect or disconnect notice with the port's current status and returns a
// change only when they differ. ConnectStatusInitial differs from both, so the first notice of
// either kind takes effect.
TEST(UsbLinkRules, NoticesChangeOnlyWhatDiffers) {
  struct Case {
    bool connected;
    int status;
    Notice expected;
  };
  const Case cases[] = {
      {false, ConnectStatusOnline, Notice::Unplugged},
      {false, ConnectStatusOffline, Notice::Ignore},  // a second disconnect changes nothing
      {true, ConnectStatusOffline, Notice::PluggedIn},
      {true, ConnectStatusOnline, Notice::Ignore},
      {false, ConnectStatusInitial, Notice::Unplugged},
      {true, ConnectStatusInitial, Notice::PluggedIn},
  };
  for (const Case& c : cases) {
    // The streamed inputs name the failing row, since the loop itself gives no case index.
    EXPECT_EQ(UsbLinkRules::OnNotice(c.connected, c.status), c.expected) << c.connected << " " << c.status;
  }
}

// Only the first row may read. Each other row differs from it in a single argument, and any one of
// those differences is enough to forbid the read.
TEST(UsbLinkRules, ReadsOnlyAPresentOpenDevice) {
  EXPECT_TRUE(UsbLinkRules::MayRead(true, ConnectStatusOnline, false, true));
  EXPECT_FALSE(UsbLinkRules::MayRead(true, ConnectStatusOffline, false, true));  // unplugged
  EXPECT_FALSE(UsbLinkRules::MayRead(false, ConnectStatusOnline, false, true));
  EXPECT_FALSE(UsbLinkRules::MayRead(true, ConnectStatusOnline, true, true));    // closing
  EXPECT_FALSE(UsbLinkRules::MayRead(true, ConnectStatusOnline, false, false));  // a reopen failed
}

// Bytes read win over whatever the Io says, even while terminating. A stale descriptor is reopened
// only when not terminating, while a cancelled or failed read that returns -1 pauses the port.
TEST(UsbLinkRules, AFailedReadReplacesOnlyAStaleDescriptor) {
  struct Case {
    int count;
    Io io;
    bool terminating;
    AfterRead expected;
  };
  const Case cases[] = {
      {12, Io::Ok, false, AfterRead::Bytes},
      {12, Io::Ok, true, AfterRead::Bytes},
      {0, Io::Ok, false, AfterRead::Nothing},
      {0, Io::Cancelled, true, AfterRead::Cancelled},
      {-1, Io::Stale, false, AfterRead::ReopenAndPause},
      {-1, Io::Stale, true, AfterRead::Nothing},  // closing: no reopen
      {-1, Io::Cancelled, false, AfterRead::Pause},
      {-1, Io::Failed, false, AfterRead::Pause},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsbLinkRules::AfterReading(c.count, c.io, c.terminating), c.expected)
        << c.count << " " << static_cast<int>(c.io) << " " << c.terminating;
  }
}

// A timeout wins over bytes written and over closing. A stale descriptor is reopened only on an
// overlapped write that is not closing; otherwise it fails as FailClosing or FailStale. A failure
// with 0 written counts as Done, and with -1 as Failed.
TEST(UsbLinkRules, AFailedWriteReopensAStaleDescriptorOnce) {
  struct Case {
    int written;
    Io io;
    bool closing, overlapped;
    AfterWrite expected;
  };
  const Case cases[] = {
      {100, Io::Ok, false, true, AfterWrite::Done},
      {40, Io::TimedOut, false, true, AfterWrite::TimedOut},  // a write that never completes
      {0, Io::TimedOut, true, true, AfterWrite::TimedOut},
      {-1, Io::Stale, true, true, AfterWrite::FailClosing},
      {-1, Io::Stale, false, true, AfterWrite::Reopen},
      {0, Io::Cancelled, false, true, AfterWrite::Reopen},  // closed under the write by the observer
      {-1, Io::Stale, false, false, AfterWrite::FailStale},
      {-1, Io::Failed, false, true, AfterWrite::Failed},
      {0, Io::Failed, false, true, AfterWrite::Done},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsbLinkRules::AfterWriting(c.written, c.io, c.closing, c.overlapped), c.expected)
        << c.written << " " << static_cast<int>(c.io) << " " << c.closing << c.overlapped;
  }
  // A successful reopen maps to online, a failed one to offline.
  EXPECT_EQ(UsbLinkRules::StatusAfterReopen(true), ConnectStatusOnline);
  EXPECT_EQ(UsbLinkRules::StatusAfterReopen(false), ConnectStatusOffline);
}

}  // namespace
