#include "classic/app/ClassicTools.h"

#include "app/MirelUtilityDlg.h"
#include "app/host/ToolHost.h"
#include "classic/app/FirmwareDownloadDlg.h"

void LaunchFirmwareDownload(CToolHost& host) {
  ConnectionSettings settings;
  if (!host.ReadConnection(settings)) return;
  CFirmwareDownloadDlg dlg(host.ParentWindow());
  dlg.m_dev.m_settings = settings;
  dlg.DoModal();
}

void RegisterClassicTools() {
  CMirelUtilityDlg::SetEdition(CMirelUtilityDlg::Edition{.fixedComList = true, .statisticsValues = false});
  CMirelUtilityDlg::SetToolLauncher(IdcVmsm, RunClassicVmsmTool);
  CMirelUtilityDlg::SetToolLauncher(IdcNvManager, nullptr);
  CMirelUtilityDlg::SetToolLauncher(IdcFileTransfer, LaunchFirmwareDownload);
}
