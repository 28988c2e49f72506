#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Device.h"

namespace platform {

// The printer status byte a parallel port reports. The port layer reads it
// with one rule: off-line exactly when the byte is kStatusOffline; every
// other value is on-line. docs/parallel-port.md gives the table this
// platform builds it by.
enum ParallelStatus : std::uint8_t {
  kStatusReady = 0x90,    // selected, no fault, ready for data
  kStatusBusy = 0xB0,     // selected, no fault, taking data
  kStatusOffline = 0xD0,  // deselected, in fault, out of paper, or not answering
};

// One open parallel printer device (the kernel's line printer driver, or any
// character device a link names): the device contract (Device) with the
// status byte a parallel port adds. Reads never wait; writes wait for room
// at most until their deadline and return at once after Cancel.
//
// Threading: as Device; QueryStatus is used like Read.
class ParallelDevice final : public Device {
 public:
  ParallelDevice();
  ~ParallelDevice() override;

  // Opens path; NotFound, Busy, Denied or Failed. Never blocks.
  IoStatus Open(const std::string& path) override;
  bool IsOpen() const override;
  void Cancel() override;
  void Close() override;
  // Reads what the printer has sent back without waiting (the deadline is
  // not used): the count, 0 when nothing is there, -1 when the device failed.
  [[nodiscard]] int Read(void* buffer, int n, Deadline deadline) override;
  [[nodiscard]] int Write(const void* bytes, int n, Deadline deadline) override;
  IoStatus LastStatus() const override;
  IoStatus LastReadStatus() const override;

  // The printer's status byte (ParallelStatus). A device without status
  // lines (a terminal standing in for a printer) reports kStatusReady. False,
  // with kStatusOffline, when the driver does not answer. Never blocks.
  [[nodiscard]] bool QueryStatus(std::uint8_t& status);
  // Discards bytes not yet read or sent where the device keeps any.
  void Purge();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
