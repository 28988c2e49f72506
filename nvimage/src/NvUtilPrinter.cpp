/*
 * Serves the NV image service's printer calls through the identification service: the connection
 * calls go to its device, and the model and maker checks go to CheckPrinter. Open does nothing
 * more when the device is already open. Write returns -1 for a closed device instead of writing.
 */
#include "NvUtilPrinter.h"

#include "link/CommonUtil.h"

bool CNvUtilPrinter::IsOpen() {
  return m_util.Dev().IsOpen();
}

bool CNvUtilPrinter::Open() {
  return m_util.Dev().IsOpen() || m_util.Dev().Open();
}

void CNvUtilPrinter::Close() {
  m_util.Dev().Close();
}

ResultCode CNvUtilPrinter::ConfirmModel() {
  return m_util.CheckPrinter(CheckModelName);
}

ResultCode CNvUtilPrinter::ConfirmMaker() {
  return m_util.CheckPrinter(CheckMakerName);
}

int CNvUtilPrinter::Write(const std::uint8_t* bytes, int length, int timeoutMs) {
  CDev& dev = m_util.Dev();
  if (!dev.IsOpen()) return -1;
  return dev.m_portFacade.WriteData(0, bytes, length, timeoutMs);
}

int CNvUtilPrinter::Transact(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header,
                             int headerLen, const std::uint8_t* endPattern, int endLen, std::uint8_t* out,
                             int outSize) {
  return m_util.Dev().Transact(cmd, cmdLen, timeoutMs, header, headerLen, endPattern, endLen, out, outSize);
}

int CNvUtilPrinter::MaxImageWidth() const {
  return m_util.MaxImageWidth();
}
