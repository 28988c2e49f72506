#pragma once
#include <cstdint>

#include "foundation/XString.h"

// The three identification queries on the port of a device connection.
// Each blocks for at most its time-out and gives an empty text when no
// complete reply came.
class CInfoCollector {
 public:
  explicit CInfoCollector(int portId) : m_portId(portId) {}

  bool QueryModel(int timeoutMs, XStringA& reply);
  bool QueryFirmware(int timeoutMs, XStringA& reply);
  bool QueryMaker(int timeoutMs, XStringA& reply);

 private:
  bool Run(std::uint8_t argument, int timeoutMs, XStringA& reply);
  int m_portId;
};
