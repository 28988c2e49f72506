#pragma once
#include <cstdint>
#include <functional>

#include "platform/SerialDevice.h"

class CClassicDev;

// Not part of the older build's interface: hooks for tests.
namespace classic::detail {

// Called with the bytes of every write the connection makes (before the
// write), so a test sees how a run cuts its commands into writes.
using WriteObserver = std::function<void(const std::uint8_t* bytes, int length)>;
void ObserveWrites(CClassicDev& dev, WriteObserver observer);

// Answers the serial open's modem-status query in place of the device (a
// pseudo-terminal has no modem lines to hold DSR off); empty: the device.
using ModemStatusQuery = std::function<bool(platform::ModemLines& lines)>;
void SetModemStatusQuery(ModemStatusQuery query);

}  // namespace classic::detail
