#include "ClassicLine.h"
#include "LineWaits.h"
#include "platform/UsbDevice.h"

namespace classic {
namespace {

// A USB printer node. The older build sets no time-outs on it; the serial
// port's are used, so that a printer that does not answer never holds a
// read or write for good.
class UsbLine final : public Line {
 public:
  bool Open(const std::string& path) { return m_device.Open(path); }

  int Read(std::uint8_t* area, int length) override {
    return GatherRead(area, length, m_timeouts,
                      [this](std::uint8_t* at, int n, int waitMs) { return m_device.Read(at, n, waitMs); });
  }

  int Write(const std::uint8_t* bytes, int length) override {
    return m_device.Write(bytes, length, WriteLimitMs(m_timeouts, length));
  }

  void Close() override { m_device.Close(); }

 private:
  platform::UsbDevice m_device;
  LineTimeouts m_timeouts;
};

}  // namespace

std::unique_ptr<Line> OpenUsbLine(const std::string& path) {
  auto line = std::make_unique<UsbLine>();
  if (!line->Open(path)) return nullptr;
  return line;
}

}  // namespace classic
