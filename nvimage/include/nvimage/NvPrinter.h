#pragma once
#include <cstdint>

#include "link/ResultCodes.h"

// The printer side of the NV image service: the connection its commands
// travel over and the check that the printer on it is the expected one. The
// main program lends its identification service (CCommonNv::SetCommonUtil);
// another program lends a connection of its own (CCommonNv::SetPrinter).
// Called on the thread of the service's printer operation, one at a time.
class CNvPrinter {
 public:
  virtual ~CNvPrinter() = default;

  virtual bool IsOpen() = 0;
  // True when the connection is open (also when it was open already).
  [[nodiscard]] virtual bool Open() = 0;
  virtual void Close() = 0;
  // The printer's model, then its maker: ResultDone when it is the expected one.
  [[nodiscard]] virtual ResultCode ConfirmModel() = 0;
  [[nodiscard]] virtual ResultCode ConfirmMaker() = 0;
  // Bytes taken within timeoutMs (a short count when the printer stalls),
  // -1 when the connection failed or is not open.
  virtual int Write(const std::uint8_t* bytes, int length, int timeoutMs) = 0;
  // Writes cmd and collects the reply from header up to the end pattern or
  // timeoutMs; at most outSize bytes go to out (the rest is drained). The
  // bytes placed in out, or -1 when cmd could not be written whole.
  virtual int Transact(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header, int headerLen,
                       const std::uint8_t* endPattern, int endLen, std::uint8_t* out, int outSize) = 0;
  // The printer's print width in dots (0 when not known).
  virtual int MaxImageWidth() const = 0;
};
