/*
 * Implements CClassicDev. Open builds the platform device for the configured interface and keeps
 * it only when it opened. Close runs the serial close sequence for serial and Bluetooth and a
 * plain close for the others. Every write and read goes through the device under the line
 * time-outs and is followed by a 10 ms pause. A write observer, settable only through the test
 * hook, sees each write's bytes before they are sent.
 */
#include "classic/ClassicDev.h"

#include "ClassicDevTesting.h"
#include "LineWaits.h"
#include "SerialOpen.h"
#include "TcpDevice.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/UsbDevice.h"

// This friend lets the test hook set the private write observer.
struct classic::detail::DevAccess {
  static void Observe(CClassicDev& dev, WriteObserver observer) { dev.m_writeObserver = std::move(observer); }
};

void classic::detail::ObserveWrites(CClassicDev& dev, WriteObserver observer) {
  DevAccess::Observe(dev, std::move(observer));
}

CClassicDev::CClassicDev() = default;

CClassicDev::~CClassicDev() {
  // Destruction releases an open port; Close on a closed one returns at once.
  Close();
}

bool CClassicDev::Open() {
  if (m_device) return true;
  const ConnectionSettings& s = m_settings;
  // The time-outs return to their defaults at every open. The serial open receives them, and later
  // reads and writes use them.
  m_timeouts = ClassicTimeouts{};
  switch (s.interfaceCode) {
    case InterfaceSerial:
    case InterfaceBluetooth: {
      m_kind = s.interfaceCode == InterfaceSerial ? KindSerial : KindBluetooth;
      auto serial = std::make_unique<platform::SerialDevice>();
      if (classic::OpenSerialPort(*serial, s, m_timeouts)) m_device = std::move(serial);
      break;
    }
    case InterfaceUsb: {
      m_kind = KindUsb;
      auto usb = std::make_unique<platform::UsbDevice>();
      if (usb->Open(std::string(s.port.View())).Ok()) m_device = std::move(usb);
      break;
    }
    case InterfaceTcpIp: {
      m_kind = KindTcpIp;
      auto tcp = std::make_unique<classic::TcpDevice>();
      XStringA name;
      // The TCP port is taken from the baud field, so baud 9100 opens the address at port 9100.
      name.Format("%s:%d", s.NetworkAddress(), s.baud);
      if (tcp->Open(std::string(name.View())).Ok()) m_device = std::move(tcp);
      break;
    }
    default:
      // An unknown interface fails without changing m_kind.
      return false;
  }
  return m_device != nullptr;
}

bool CClassicDev::Close() {
  if (!m_device) return true;
  if (m_kind == KindSerial || m_kind == KindBluetooth) {
    // The cast relies on m_kind, because Open creates a SerialDevice for both serial and
    // Bluetooth.
    classic::CloseSerialPort(static_cast<platform::SerialDevice&>(*m_device), m_timeouts);
  } else {
    m_device->Close();
  }
  m_device.reset();
  return true;
}

int CClassicDev::Write(const std::uint8_t* bytes, int length) {
  // The deadline grows with the length per ClassicTimeouts, about 1000 + 1000 x length ms.
  return WriteBefore(bytes, length, classic::WriteDeadline(m_timeouts, length));
}

int CClassicDev::Write(const std::uint8_t* bytes, int length, int timeoutMs) {
  return WriteBefore(bytes, length, platform::Deadline::After(timeoutMs));
}

int CClassicDev::WriteBefore(const std::uint8_t* bytes, int length, const platform::Deadline& deadline) {
  if (!m_device) return -1;
  // The observer sees the bytes even when the device write then fails or comes up short.
  if (m_writeObserver) m_writeObserver(bytes, length);
  const int written = m_device->Write(bytes, length, deadline);
  // The pause follows every write, a failed one included.
  platform::SleepMs(kIoPauseMs);
  return written;
}

int CClassicDev::Read(std::uint8_t* area, int length) {
  if (!m_device) return -1;
  const int got = classic::GatherRead(*m_device, area, length, m_timeouts);
  platform::SleepMs(kIoPauseMs);
  return got;
}
