/*
 * Sends each incoming block to every enabled device, either split into status and data or queued
 * whole as data.
 */
#include "port/PrinterParser.h"

void CPrinterParser::Append(const std::uint8_t* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  for (int id = 0; id < kDeviceCount; ++id) {
    if (!GetUseDevice(id)) continue;
    if (StatusSeparation(id)) {
      SeparateStatus(id, bytes, length);
    } else {
      EnqueueData(id, bytes, length);
    }
  }
}
