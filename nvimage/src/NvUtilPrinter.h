#pragma once
#include "nvimage/NvPrinter.h"

class CCommonUtil;

// The main program's identification service as the NV image service's
// printer: its device connection, and its model and maker checks.
class CNvUtilPrinter final : public CNvPrinter {
 public:
  explicit CNvUtilPrinter(CCommonUtil& util) : m_util(util) {}

  bool IsOpen() override;
  bool Open() override;
  void Close() override;
  ResultCode ConfirmModel() override;
  ResultCode ConfirmMaker() override;
  int Write(const std::uint8_t* bytes, int length, int timeoutMs) override;
  int Transact(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header, int headerLen,
               const std::uint8_t* endPattern, int endLen, std::uint8_t* out, int outSize) override;
  int MaxImageWidth() const override;

 private:
  CCommonUtil& m_util;
};
