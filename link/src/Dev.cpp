/*
 * Turns the connection settings into a port type and port name, then opens that port through the
 * port facade. Each exchange is passed on to the facade with framing type 0 and device 0.
 */
#include "link/Dev.h"

#include "link/AppFlags.h"
#include "port/PortTypes.h"

CDev::CDev() = default;

CDev::~CDev() {
  if (m_open) Close();
}

bool CDev::Open() {
  // A second Open would take a second user count on the port that the one
  // Close could never give back, keeping the device busy for good.
  if (m_open) return true;
  XStringA name;
  int type = 0;
  const ConnectionSettings& s = m_settings;
  switch (s.interfaceCode) {
    case InterfaceSerial:
      type = PortTypeSerial;
      name.Format("%s:%d:%d:%d:%d:%d", s.port, s.baud, s.dataBits, s.parity, s.stopBits, s.flowControl);
      break;
    case InterfaceBluetooth:
      // With connectLikeSerial set, a Bluetooth COM port is opened as a serial port, but its name
      // carries no line settings.
      type = connectLikeSerial != 0 ? PortTypeSerial : PortTypeBluetooth;
      name = s.port;
      break;
    case InterfaceUsb:
      type = PortTypeUsb;
      name = s.port;
      break;
    case InterfaceTcpIp:
      type = PortTypeWifi;
      name.Format("%s:%d", s.NetworkAddress(), s.baud);
      break;
    // An unknown interface code fails before the facade is touched.
    default:
      return false;
  }
  // m_open turns true only on success, so a failed Open leaves the connection closed.
  if (m_portFacade.Open(type, name)) m_open = true;
  return m_open;
}

bool CDev::Close() {
  // The flag is cleared first; the facade itself does nothing when no port is open, so Close
  // always returns true.
  m_open = false;
  m_portFacade.Close(0);
  return true;
}

int CDev::Transact(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header, int headerLen,
                   const std::uint8_t* endPattern, int endLen, std::uint8_t* out, int outSize, SecretRange secret) {
  // An expected length of -1 means the reply ends only at its header, its end pattern or the
  // time-out.
  return TransactExpect(cmd, cmdLen, timeoutMs, header, headerLen, endPattern, endLen, -1, out, outSize, secret);
}

int CDev::TransactExpect(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header, int headerLen,
                         const std::uint8_t* endPattern, int endLen, int expectedLen, std::uint8_t* out, int outSize,
                         SecretRange secret) {
  return m_portFacade.Transact(0, cmd, cmdLen, timeoutMs, expectedLen, header, headerLen, endPattern, endLen, out,
                               outSize, 0, secret);
}

int CDev::Write(const std::uint8_t* bytes, int len, SecretRange secret) {
  return m_portFacade.Write(bytes, len, 0, secret);
}
