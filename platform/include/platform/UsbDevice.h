#pragma once
#include <memory>
#include <string>

#include "platform/Device.h"

namespace platform {

// One open USB printer device node (usblp or hidraw): the device contract
// (Device) over the node a device interface path names (UsbNodeOf).
//
// Threading: as Device; a descriptor is never closed under a thread that
// still uses it.
class UsbDevice final : public Device {
 public:
  UsbDevice();
  ~UsbDevice() override;

  // Opens the device a path names (a device interface path or a device node,
  // see UsbNodeOf). NotFound when the interface is not present, Denied when
  // the user lacks the rights, Busy when another program holds it, Gone or
  // Failed otherwise. Never blocks.
  IoStatus Open(const std::string& path) override;
  bool IsOpen() const override;
  void Cancel() override;
  void Close() override;
  // A read that fails is Gone for an unplugged or hung-up device, else Failed.
  [[nodiscard]] int Read(void* buffer, int n, Deadline deadline) override;
  [[nodiscard]] int Write(const void* bytes, int n, Deadline deadline) override;
  IoStatus LastStatus() const override;
  IoStatus LastReadStatus() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
