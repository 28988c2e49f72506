/*
 * Reads and writes the connection settings kept as values under kVelmaraKey. Reading succeeds only
 * when "uPortType" exists, and any other missing value leaves its setting unchanged. Writing
 * collects every value in one RegValueGroup and reports whether its Write succeeded.
 */
#include "link/StoredConnection.h"

#include <utility>

#include "foundation/Registry.h"

bool ReadStoredConnection(ConnectionSettings& settings, int* storedInterface) {
  int stored = 0;
  // Without "uPortType", settings is not touched at all.
  if (!ReadRegDword(kVelmaraKey, "uPortType", stored)) return false;
  if (storedInterface != nullptr) *storedInterface = stored;
  // As the main window's list: an interface it does not hold is serial.
  settings.interfaceCode = stored >= InterfaceSerial && stored <= InterfaceTcpIp ? stored : InterfaceSerial;
  ReadRegString(kVelmaraKey, "uPort", settings.port);
  for (const auto& [name, field] : {std::pair{"uBaudrate", &settings.baud}, std::pair{"uDatabit", &settings.dataBits},
                                    std::pair{"uParity", &settings.parity}, std::pair{"uStopbit", &settings.stopBits},
                                    std::pair{"uFlowcontrol", &settings.flowControl}}) {
    int value = 0;
    if (ReadRegDword(kVelmaraKey, name, value)) *field = value;  // the helper gives 0 for a missing value
  }
  return true;
}

bool WriteStoredConnection(const ConnectionSettings& settings, int interfaceIndex) {
  RegValueGroup values(kVelmaraKey);
  // The interfaceIndex argument is stored, not settings.interfaceCode.
  values.SetDword("uPortType", static_cast<std::uint32_t>(interfaceIndex));
  values.SetString("uPort", settings.port);
  values.SetDword("uBaudrate", static_cast<std::uint32_t>(settings.baud));
  values.SetDword("uDatabit", static_cast<std::uint32_t>(settings.dataBits));
  values.SetDword("uParity", static_cast<std::uint32_t>(settings.parity));
  values.SetDword("uStopbit", static_cast<std::uint32_t>(settings.stopBits));
  values.SetDword("uFlowcontrol", static_cast<std::uint32_t>(settings.flowControl));
  return values.Write();
}
