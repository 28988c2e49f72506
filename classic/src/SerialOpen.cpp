#include "SerialOpen.h"

#include <mutex>

#include "ClassicDevTesting.h"
#include "classic/ClassicDev.h"
#include "platform/Clock.h"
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

bool Fail(platform::SerialDevice& device) {
  device.Close();
  return false;
}

}  // namespace

bool OpenSerialPort(platform::SerialDevice& device, const ConnectionSettings& s, ClassicTimeouts& timeouts) {
  // The COM name may carry the colon of the stored form ("COM1:").
  XStringA name = s.port;
  name.Replace(":", "");
  const std::string path = platform::ResolveComPort(std::string(name.View()));
  bool opened = false;
  for (int attempt = 0; attempt < CClassicDev::kOpenAttempts && !opened; ++attempt) {
    if (attempt > 0) platform::SleepMs(CClassicDev::kOpenRetryMs);
    opened = !path.empty() && device.Open(path).Ok();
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
  if (!device.Configure(config)) return Fail(device);

  // The test byte goes out with the open's long time-outs; then the printer
  // must hold DSR on. A line without modem lines (a pseudo-terminal) has no
  // DSR to hold: it counts as on.
  timeouts = ClassicTimeouts{.readIntervalMs = 2000,
                             .readMultiplierMs = 1000,
                             .readConstantMs = 10,
                             .writeMultiplierMs = 1000,
                             .writeConstantMs = 1000};
  device.Purge(true, true);
  const std::uint8_t test = 0x00;
  if (device.Write(&test, 1, WriteDeadline(timeouts, 1)) != 1) return Fail(device);
  platform::ModemLines lines;
  if (!QueryModemLines(device, lines) || !QueryModemLines(device, lines)) return Fail(device);
  if (lines.present && !lines.dsr) return Fail(device);
  timeouts.readIntervalMs = 10;
  timeouts.readMultiplierMs = 10;
  timeouts.readConstantMs = 1000;
  return true;
}

void CloseSerialPort(platform::SerialDevice& device, const ClassicTimeouts& timeouts) {
  // The last bytes written must reach the printer: the output is drained,
  // not purged (purging a pseudo-terminal's output drops what the other end
  // has not read yet); unread input is discarded. Serial and Bluetooth close
  // alike: the event mask a serial close clears does not exist here.
  static_cast<void>(device.Drain(WriteDeadline(timeouts, 0)));
  device.Purge(true, false);
  platform::SleepMs(200);
  device.Close();
}

void detail::SetModemStatusQuery(ModemStatusQuery query) {
  std::lock_guard<std::mutex> hold(g_queryLock);
  g_modemQuery = std::move(query);
}

}  // namespace classic
