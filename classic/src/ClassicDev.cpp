#include "classic/ClassicDev.h"

#include "ClassicDevTesting.h"
#include "ClassicLine.h"
#include "platform/Clock.h"

struct classic::detail::DevAccess {
  static void Observe(CClassicDev& dev, WriteObserver observer) { dev.m_writeObserver = std::move(observer); }
};

void classic::detail::ObserveWrites(CClassicDev& dev, WriteObserver observer) {
  DevAccess::Observe(dev, std::move(observer));
}

CClassicDev::CClassicDev() = default;

CClassicDev::~CClassicDev() {
  Close();
}

bool CClassicDev::Open() {
  if (m_line) return true;
  const ConnectionSettings& s = m_settings;
  switch (s.interfaceCode) {
    case InterfaceSerial:
      m_kind = KindSerial;
      m_line = classic::OpenSerialLine(s, false);
      break;
    case InterfaceBluetooth:
      m_kind = KindBluetooth;
      m_line = classic::OpenSerialLine(s, true);
      break;
    case InterfaceUsb:
      m_kind = KindUsb;
      m_line = classic::OpenUsbLine(std::string(s.port.View()));
      break;
    case InterfaceTcpIp:
      m_kind = KindTcpIp;
      m_line = classic::OpenTcpLine(std::string(s.NetworkAddress().View()), s.baud);
      break;
    default:
      return false;
  }
  return m_line != nullptr;
}

bool CClassicDev::Close() {
  if (m_line) {
    m_line->Close();
    m_line.reset();
  }
  return true;
}

int CClassicDev::Write(const std::uint8_t* bytes, int length) {
  if (!m_line) return -1;
  if (m_writeObserver) m_writeObserver(bytes, length);
  const int written = m_line->Write(bytes, length);
  platform::SleepMs(kIoPauseMs);
  return written;
}

int CClassicDev::Read(std::uint8_t* area, int length) {
  if (!m_line) return -1;
  const int got = m_line->Read(area, length);
  platform::SleepMs(kIoPauseMs);
  return got;
}
