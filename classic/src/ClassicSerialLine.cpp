#include <mutex>

#include "ClassicDevTesting.h"
#include "ClassicLine.h"
#include "LineWaits.h"
#include "classic/ClassicDev.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/SerialNames.h"

namespace classic {
namespace {

std::mutex g_queryLock;
detail::ModemStatusQuery g_modemQuery;  // guarded by g_queryLock

bool QueryModemLines(platform::SerialDevice& device, platform::ModemLines& lines) {
  detail::ModemStatusQuery query;
  {
    std::lock_guard<std::mutex> hold(g_queryLock);
    query = g_modemQuery;
  }
  return query ? query(lines) : device.GetModemLines(lines);
}

class SerialLine final : public Line {
 public:
  bool Open(const ConnectionSettings& s) {
    // The COM name may carry the colon of the stored form ("COM1:").
    XStringA name = s.port;
    name.Replace(":", "");
    const std::string path = platform::ResolveComPort(std::string(name.View()));
    bool opened = false;
    for (int attempt = 0; attempt < CClassicDev::kOpenAttempts && !opened; ++attempt) {
      if (attempt > 0) platform::SleepMs(CClassicDev::kOpenRetryMs);
      opened = !path.empty() && m_device.Open(path);
    }
    if (!opened) return false;

    // Flow control 1 is CTS output flow control with DTR on; anything else
    // leaves every handshake and both lines off.
    platform::SerialConfig config;
    config.baud = s.baud;
    config.dataBits = s.dataBits;
    config.parity = s.parity;
    config.stopBits = s.stopBits;
    config.rtsCts = s.flowControl == 1;
    config.dtrOn = s.flowControl == 1;
    config.rtsOn = false;
    config.xonXoff = false;
    config.dsrFlow = false;
    if (!m_device.Configure(config)) return Fail();

    // The test byte, with the open's long time-outs; then the printer must
    // hold DSR on. A line without modem lines (a pseudo-terminal) has no DSR
    // to hold: it counts as on.
    m_timeouts = LineTimeouts{.readIntervalMs = 2000,
                              .readMultiplierMs = 1000,
                              .readConstantMs = 10,
                              .writeMultiplierMs = 1000,
                              .writeConstantMs = 1000};
    m_device.Purge(true, true);
    const std::uint8_t test = 0x00;
    if (Write(&test, 1) != 1) return Fail();
    platform::ModemLines lines;
    if (!QueryModemLines(m_device, lines) || !QueryModemLines(m_device, lines)) return Fail();
    if (lines.present && !lines.dsr) return Fail();
    m_timeouts.readIntervalMs = 10;
    m_timeouts.readMultiplierMs = 10;
    m_timeouts.readConstantMs = 1000;
    return true;
  }

  int Read(std::uint8_t* area, int length) override {
    return GatherRead(area, length, m_timeouts,
                      [this](std::uint8_t* at, int n, int waitMs) { return m_device.Read(at, n, waitMs); });
  }

  int Write(const std::uint8_t* bytes, int length) override {
    return m_device.Write(bytes, length, WriteLimitMs(m_timeouts, length));
  }

  void Close() override {
    // Bytes written last must reach the printer: the output is drained, not
    // purged (purging a pseudo-terminal's output drops what the other end
    // has not read yet); unread input is discarded.
    m_device.Drain(WriteLimitMs(m_timeouts, 0));
    m_device.Purge(true, false);
    platform::SleepMs(200);
    m_device.Close();
  }

 private:
  bool Fail() {
    m_device.Close();
    return false;
  }

  platform::SerialDevice m_device;
  LineTimeouts m_timeouts;
};

}  // namespace

std::unique_ptr<Line> OpenSerialLine(const ConnectionSettings& settings, bool bluetooth) {
  // Serial and Bluetooth ports open and close alike here: the event mask
  // a serial close clears does not exist on this platform.
  static_cast<void>(bluetooth);
  auto line = std::make_unique<SerialLine>();
  if (!line->Open(settings)) return nullptr;
  return line;
}

void detail::SetModemStatusQuery(ModemStatusQuery query) {
  std::lock_guard<std::mutex> hold(g_queryLock);
  g_modemQuery = std::move(query);
}

}  // namespace classic
