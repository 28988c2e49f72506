#include "UsbLinkRules.h"

UsbLinkRules::Notice UsbLinkRules::OnNotice(bool connected, int status) {
  if ((connected ? kOnline : kOffline) == status) return Notice::Ignore;
  return connected ? Notice::PluggedIn : Notice::Unplugged;
}

bool UsbLinkRules::MayRead(bool open, int status, bool terminating, bool deviceOpen) {
  return open && status == kOnline && !terminating && deviceOpen;
}

UsbLinkRules::AfterRead UsbLinkRules::AfterReading(int count, Io io, bool terminating) {
  if (count > 0) return AfterRead::Bytes;
  if (count < 0 && !terminating) {
    // Unplugged or hung up: the observer reports the printer gone; the
    // reopen only keeps the thread off a dead descriptor. A device that
    // keeps failing is not read again at once.
    return io == Io::Stale ? AfterRead::ReopenAndPause : AfterRead::Pause;
  }
  return count == 0 && terminating ? AfterRead::Cancelled : AfterRead::Nothing;
}

UsbLinkRules::AfterWrite UsbLinkRules::AfterWriting(int written, Io io, bool closing, bool overlapped) {
  if (io == Io::TimedOut) return AfterWrite::TimedOut;
  if (written <= 0 && closing) return AfterWrite::FailClosing;
  // A descriptor closed under the write (by the observer) is as stale as
  // one whose device went: the write fails and the port opens it again.
  if (written <= 0 && (io == Io::Stale || io == Io::Cancelled)) {
    return overlapped ? AfterWrite::Reopen : AfterWrite::FailStale;
  }
  if (written < 0) return AfterWrite::Failed;
  return AfterWrite::Done;
}
