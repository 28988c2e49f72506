#pragma once
#include <cstdint>

#include "foundation/SecretRange.h"
#include "foundation/XString.h"

// The thin handle through which the device connection reaches the port list
// manager: it keeps the port id of one created and opened port. Every
// operation runs on the caller's thread; Transact blocks at most for its
// time-out, the others for the port's bounded waits.
class CPortFacade {
 public:
  CPortFacade() = default;
  // Also ends the port list manager when no port is left in its list.
  virtual ~CPortFacade();
  CPortFacade(const CPortFacade&) = delete;
  CPortFacade& operator=(const CPortFacade&) = delete;

  // Creates and opens the port (connect mode 0, read thread on); true when
  // it opened. A port that does not open is closed and removed again.
  [[nodiscard]] bool Open(int portType, const XStringA& portName);
  // Closes and removes the port; true. Does nothing unless opened.
  bool Close(int deviceId);
  // Bytes written; 0 when not opened. Here and below, the bytes at secret
  // (a PIN) reach the port's dump of written bytes as '*'.
  int Write(const std::uint8_t* bytes, int length, int afterSleepMs, SecretRange secret = {});
  // Writes bytes with the framing of framingType (0: none); bytes written,
  // 0 when not opened. With timeoutMs >= 0 the write ends (short) once that
  // time has passed, a device that takes nothing included.
  int WriteData(int framingType, const std::uint8_t* bytes, int length, int timeoutMs = -1, SecretRange secret = {});
  // Polls the bytes waiting for deviceId for at most 10 ms (1 ms steps),
  // ending early once wanted (> 0) have come; returns the last count.
  int WaitAvailable(int wanted, int deviceId);
  // The request-and-reply exchange: clears the input, writes cmd (unless
  // null or empty; a device that does not take it is given at most
  // timeoutMs), then collects the reply into out (at most outSize bytes)
  // until the header, end pattern or expected length (-1: none) is
  // complete, or timeoutMs has passed. Bytes received by then belong to the
  // reply and are taken in full, none are cut off at the deadline. A reply
  // longer than out is cut and the rest drained. Returns the bytes placed
  // in out, -1 when cmd could not be written whole.
  int Transact(int framingType, const std::uint8_t* cmd, int cmdLen, int timeoutMs, int expectedLen,
               const std::uint8_t* header, int headerLen, const std::uint8_t* endPattern, int endLen, std::uint8_t* out,
               int outSize, int deviceId, SecretRange secret = {});

  int GetPortId() const { return m_portId; }
  bool IsOpened() const { return m_opened; }

 private:
  int m_portId = 0;
  bool m_opened = false;
};
