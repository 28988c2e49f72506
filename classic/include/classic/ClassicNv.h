#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/XString.h"
#include "link/ResultCodes.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvPrinter.h"

class CClassicUtil;

// The older build's NV image service: the main program's service and runs
// with the older build's pictures (Windows bitmaps only, sized
// ceil(w / 8) x h with w at most 576, converted with the brightness mask and
// sent as the counted define command).
class CClassicNv final : public CCommonNv {
 public:
  // Null when the picture is not a bitmap that loads (kBitmapNotLoaded).
  std::unique_ptr<NvImageEntry> CreateImageEntry(int number, const XStringA& path, int brightness) const override;
  // 402 for a key code that is not two signs and for a picture whose raster
  // is too large for the command's count (no record is appended then); a
  // picture that can no longer be loaded gives an empty record, as in the
  // main program.
  [[nodiscard]] ResultCode PrepareDownloadItem(const NvImageEntry& entry, const XStringA& keyCode) override;
};

// The older build's identification service as the NV service's printer:
// its own connection, the MX-Elm model check (printer information and
// model) and the maker check. Replies are collected with the connection's
// reads until the end pattern or the time-out. When stop is given (the NV
// service's stop request), setting it ends a check that waits on a silent
// printer after the read under way.
class CClassicNvPrinter final : public CNvPrinter {
 public:
  explicit CClassicNvPrinter(CClassicUtil& util, const std::atomic<bool>* stop = nullptr)
      : m_util(util), m_stop(stop) {}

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
  // Runs one check with the stop request asked between empty reads.
  ResultCode Check(const std::function<ResultCode()>& check);

  CClassicUtil& m_util;
  const std::atomic<bool>* m_stop;
};
