#include "link/CommonUtil.h"

#include <cstring>
#include <string>

#include "link/InfoCollector.h"
#include "platform/Clock.h"

const char* const CCommonUtil::kMakerName = "TROVANE";

CCommonUtil::CCommonUtil() {
  m_dev.m_settings = m_pendingSettings;
}

void CCommonUtil::ApplySettings() {
  m_dev.m_settings = m_pendingSettings;
}

ResultCode CCommonUtil::CheckPrinter(int kind) {
  if (!m_dev.IsOpen()) return ResultNotOpen;
  CInfoCollector collector(m_dev.m_portFacade.GetPortId());
  XStringA reply;

  switch (kind) {
    case CheckModelName: {
      if (m_pendingSettings.interfaceCode == InterfaceBluetooth) platform::SleepMs(kBluetoothSettleMs);
      if (!collector.QueryModel(kQueryTimeoutMs, reply)) {
        m_dev.Close();
        return ResultNoReply;
      }
      m_model = CheckModel(reply);
      if (m_model == ModelNone) {
        m_dev.Close();
        return ResultNotAcceptable;
      }
      m_modelName = reply;
      return ResultDone;
    }
    case CheckFirmwareVersion: {
      if (!collector.QueryFirmware(kQueryTimeoutMs, reply)) {
        m_dev.Close();
        return ResultNoReply;
      }
      m_firmwareClass = ClassifyFirmware(XStringA("_") + reply);
      m_firmwareVersion = reply;
      return ResultDone;
    }
    case CheckMakerName: {
      if (!collector.QueryMaker(kQueryTimeoutMs, reply)) {
        m_dev.Close();
        return ResultNoReply;
      }
      if (!(reply == kMakerName)) {
        m_dev.Close();
        return ResultNotAcceptable;
      }
      return ResultDone;
    }
    default:
      return ResultDone;
  }
}

ModelId CCommonUtil::CheckModel(const XStringA& reply) const {
  for (int m = ModelAlder; m < ModelNone; ++m) {
    if (reply.View().find(ModelInfoOf(m).searchText) != std::string_view::npos) {
      return static_cast<ModelId>(m);
    }
  }
  return ModelNone;
}

int CCommonUtil::ClassifyFirmware(const XStringA& text) const {
  if (m_model == ModelCedar) return FirmwareClassOld;

  // The firmware text ends in its date as month, day, year ("...090216");
  // moving the year in front gives a number that grows with the date
  // ("160902"). Short texts use what they have.
  const std::string_view s = text.View();
  const std::size_t len = s.size();
  const std::size_t lastStart = len >= 2 ? len - 2 : 0;
  const std::size_t prevStart = len >= 6 ? len - 6 : 0;
  std::string number(s.substr(lastStart));
  number += s.substr(prevStart, 4);

  // A leading decimal integer with optional sign; anything else reads as 0.
  std::size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '-' || number[i] == '+')) negative = number[i++] == '-';
  std::uint32_t value = 0;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(number[i] - '0');
  }
  if (negative) value = static_cast<std::uint32_t>(0u - value);
  return value < static_cast<std::uint32_t>(FirmwareClassNew) ? FirmwareClassOld : FirmwareClassNew;
}
