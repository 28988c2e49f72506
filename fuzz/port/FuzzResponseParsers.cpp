// Feeds arbitrary printer replies, cut into arbitrary blocks, to the
// response parsers of the port layer (plain printer and gateway packets) and
// to the settings reply parsers, checking that none of them reads or writes
// out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "port/HubioParser.h"
#include "port/PrinterParser.h"
#include "settings/MobileConfig.h"

namespace {

void DrainQueues(CTRVParser& p) {
  std::uint8_t sink[512];
  for (int dev : {0, 1, 255}) {
    if (CTRVQueue* q = p.DataQueue(dev))
      while (q->GetLength() > 0) q->Take(sink, sizeof sink);
    if (CTRVQueue* q = p.StatusQueue(dev))
      while (q->GetLength() > 0) q->Take(sink, sizeof sink);
  }
}

void FeedInBlocks(CTRVParser& p, const std::uint8_t* data, std::size_t size, std::uint8_t cut) {
  std::size_t step = 1 + cut % 17;
  for (std::size_t pos = 0; pos < size; pos += step) {
    std::size_t n = size - pos < step ? size - pos : step;
    p.Append(data + pos, static_cast<int>(n));
  }
  DrainQueues(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint8_t flags = data[0];
  std::uint8_t cut = data[1];
  data += 2;
  size -= 2;

  CPrinterParser printer(100);
  printer.SetUseDevice(0, true);
  printer.SetStatusSeparation(0, (flags & 1) != 0);
  FeedInBlocks(printer, data, size, cut);

  CHubioParser gateway(101);
  for (int dev : {0, 1, 255}) gateway.SetUseDevice(dev, true);
  gateway.SetStatusSeparation(1, (flags & 2) != 0);
  FeedInBlocks(gateway, data, size, cut);

  std::uint8_t start[16], end[16];
  int startCount = 0, endCount = 0;
  // Only a crash or a read outside the areas counts here, not the verdict.
  static_cast<void>(CMobileConfig::ParseTrackCodes(1 + flags % 3, data, static_cast<int>(size), start, startCount, end,
                                                   endCount, sizeof start));

  CMobileConfig config;
  XStringA reply(reinterpret_cast<const char*>(data), static_cast<int>(size));
  config.ParseBtDeviceName(reply);
  config.ParseBtPinCode(reply);
  config.ParseBtSecurity(reply);
  config.ParseBtConnectionMode(reply);
  return 0;
}
