#pragma once
#include <cstdint>

#include "foundation/XString.h"

// Keeps secret bytes (a Bluetooth PIN) out of a port's binary write dump:
// while the object lives the port's dump channel is off, so the port writes
// nothing to it; DumpMasked puts the channel back and dumps a copy of the
// written bytes with the secret replaced by '*'. The destructor puts the
// channel back if DumpMasked was not called. Caller's thread only; nothing
// happens when the port has no dump channel.
class CDumpMask {
 public:
  explicit CDumpMask(int portId);
  ~CDumpMask();
  CDumpMask(const CDumpMask&) = delete;
  CDumpMask& operator=(const CDumpMask&) = delete;

  // bytes/length: what was written (nothing is dumped for length <= 0);
  // [secretOffset, secretOffset + secretLength) is masked.
  void DumpMasked(const std::uint8_t* bytes, int length, int secretOffset, int secretLength);

 private:
  void Restore();

  int m_channel;
  int m_level = 0;
  int m_portType = 0;
  XStringA m_folder;
  bool m_paused = false;
};
