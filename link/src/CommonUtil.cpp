/*
 * Identifies the attached printer over the device connection. CheckPrinter runs one query through
 * a CInfoCollector on the connection's port and keeps the model, the firmware class and version,
 * or checks the maker name. A query that fails or gives an unacceptable answer closes the
 * connection first, so the caller must Open again. The constructor and ApplySettings copy the
 * pending settings into the connection, which uses them only at its next Open.
 */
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
      // The interface is read from the pending settings, not from the connection's copy of them.
      if (m_pendingSettings.interfaceCode == InterfaceBluetooth) platform::SleepMs(kBluetoothSettleMs);
      if (!collector.QueryModel(kQueryTimeoutMs, reply)) {
        m_dev.Close();
        return ResultNoReply;
      }
      // An unknown reply leaves m_model at ModelNone, while m_modelName keeps its earlier text.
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
      // The query strips the leading "_", so it is put back for the classifier. The class depends
      // on m_model (MX-Cedar is always old), so the model check has to run first.
      m_firmwareClass = ClassifyFirmware(XStringA("_") + reply);
      m_firmwareVersion = reply;
      return ResultDone;
    }
    case CheckMakerName: {
      if (!collector.QueryMaker(kQueryTimeoutMs, reply)) {
        m_dev.Close();
        return ResultNoReply;
      }
      // Only an exact match counts: a reply with anything around "TROVANE" is refused.
      if (!(reply == kMakerName)) {
        m_dev.Close();
        return ResultNotAcceptable;
      }
      return ResultDone;
    }
    // Any other kind runs no query and reports success.
    default:
      return ResultDone;
  }
}

ModelId CCommonUtil::CheckModel(const XStringA& reply) const {
  // The first model whose search text occurs anywhere in the reply wins; "printer MX-Elm v2" gives
  // ModelElm.
  for (int m = ModelAlder; m < ModelNone; ++m) {
    if (reply.View().find(ModelInfoOf(m).searchText) != std::string_view::npos) {
      return static_cast<ModelId>(m);
    }
  }
  return ModelNone;
}

int CCommonUtil::ClassifyFirmware(const XStringA& text) const {
  return ClassifyFirmwareText(text.View(), m_model);
}
