#pragma once
#include <cstdint>

#include "foundation/XString.h"

// The three identification queries on the port of a device connection.
// Each blocks for at most its time-out; false, with an empty text, when no
// complete reply came.
class CInfoCollector {
 public:
  explicit CInfoCollector(int portId) : m_portId(portId) {}

  [[nodiscard]] bool QueryModel(int timeoutMs, XStringA& reply);
  [[nodiscard]] bool QueryFirmware(int timeoutMs, XStringA& reply);
  [[nodiscard]] bool QueryMaker(int timeoutMs, XStringA& reply);

 private:
  [[nodiscard]] bool Run(std::uint8_t argument, int timeoutMs, XStringA& reply);
  int m_portId;
};
