#pragma once
#include <cstdint>

#include "foundation/XString.h"

// Runs one identification query (GS I with one argument byte) on an open
// port of the port list manager and collects the "_" ... NUL reply.
class XConfigHelper {
 public:
  static constexpr int kReplyAreaSize = 128;

  explicit XConfigHelper(int portId) : m_portId(portId) {}

  // Sends 1D 49 <argument> and returns the reply text without its leading
  // "_" (empty when nothing usable came within timeoutMs). The reply area
  // keeps at most kReplyAreaSize - 1 bytes, so the text is always terminated;
  // a longer reply is cut and the rest drained.
  XStringA Query(std::uint8_t argument, int timeoutMs);

 private:
  int m_portId;
};
