/*
 * Starts the NV image manager once the host hands over its connection. A progress window first
 * reads the key codes; only when it ends with OK does the manager window run. The printer is
 * closed on both paths.
 */
#include "app/nv/NvLaunch.h"

#include "app/nv/NVDlg.h"
#include "app/nv/NvProDlg.h"
#include "link/CommonUtil.h"
#include "resources/UserPrompt.h"

void LaunchNvImageManager(CToolHost& host) {
  if (!host.HandOverConnection()) return;
  CCommonNv& nv = host.ToolState<CNvToolState>().nv;
  CCommonUtil& util = host.Identification();
  util.ApplySettings();
  nv.SetCommonUtil(&util);
  RunNvImageManager(host.ParentWindow(), nv);
}

void RunNvImageManager(QWidget* parent, CCommonNv& nv, const NvWindowEdition& edition) {
  CNvPrinter* printer = nv.Printer();
  if (printer == nullptr) return;
  nv.m_printerConfirmed = false;
  CNvProDlg progress(nv, NvRunReadKeyCodes, XStringA(), parent);
  if (progress.DoModal() != IdOk) {
    if (printer->IsOpen()) printer->Close();
    ShowMessage(parent, progress.Message(), MbOk);
    nv.m_printerConfirmed = false;
    return;
  }
  {
    CNVDlg manager(nv, parent, edition);
    manager.DoModal();
  }
  printer->Close();
}
