#include "app/nv/NvLaunch.h"

#include "app/MirelUtilityDlg.h"
#include "app/nv/NVDlg.h"
#include "app/nv/NvProDlg.h"
#include "resources/UserPrompt.h"

void LaunchNvImageManager(CMirelUtilityDlg& main) {
  if (!main.HandOverSettings()) return;
  CCommonNv& nv = main.m_nv;
  nv.m_printerConfirmed = false;
  main.m_util.ApplySettings();
  nv.SetCommonUtil(&main.m_util);

  CNvProDlg progress(nv, NvRunReadKeyCodes, XStringA(), &main);
  if (progress.DoModal() != IdOk) {
    if (main.m_util.Dev().IsOpen()) main.m_util.Dev().Close();
    main.MessageBox(progress.Message(), MbOk);
    nv.m_printerConfirmed = false;
    return;
  }
  {
    CNVDlg manager(nv, &main);
    manager.DoModal();
  }
  main.m_util.Dev().Close();
}

void RegisterNvImageManager() {
  CMirelUtilityDlg::SetToolLauncher(IdcNvManager, LaunchNvImageManager);
}
