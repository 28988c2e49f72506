#include "app/nv/NvLaunch.h"

#include "app/nv/NVDlg.h"
#include "app/nv/NvProDlg.h"
#include "link/CommonUtil.h"
#include "resources/UserPrompt.h"

void LaunchNvImageManager(CToolHost& host) {
  if (!host.HandOverConnection()) return;
  CCommonNv& nv = host.ToolState<CNvToolState>().nv;
  CCommonUtil& util = host.Identification();
  nv.m_printerConfirmed = false;
  util.ApplySettings();
  nv.SetCommonUtil(&util);

  CNvProDlg progress(nv, NvRunReadKeyCodes, XStringA(), host.ParentWindow());
  if (progress.DoModal() != IdOk) {
    if (util.Dev().IsOpen()) util.Dev().Close();
    ShowMessage(host.ParentWindow(), progress.Message(), MbOk);
    nv.m_printerConfirmed = false;
    return;
  }
  {
    CNVDlg manager(nv, host.ParentWindow());
    manager.DoModal();
  }
  util.Dev().Close();
}
