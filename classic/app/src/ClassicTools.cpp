#include "classic/app/ClassicTools.h"

#include "app/MirelUtilityApp.h"
#include "app/MirelUtilityDlg.h"
#include "app/host/ToolHost.h"
#include "app/nv/NvLaunch.h"
#include "classic/ClassicNv.h"
#include "classic/ClassicUtil.h"
#include "classic/app/FirmwareDownloadDlg.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"

namespace {

// What the NV Image Manager keeps between its runs: the bitmap service with
// its picture list, over an identification service of its own; the
// window's stop request also ends a check waiting on a silent printer.
struct CClassicNvState : CToolHost::CToolState {
  CClassicUtil util;
  CClassicNv nv;
  CClassicNvPrinter printer{util, &nv.m_stopRequested};
};

}  // namespace

void LaunchClassicNvManager(CToolHost& host) {
  ConnectionSettings settings;
  if (!host.ReadConnection(settings)) return;
  CClassicNvState& state = host.ToolState<CClassicNvState>();
  state.util.m_pendingSettings = settings;
  state.util.ApplySettings();
  state.nv.SetPrinter(&state.printer);
  NvWindowEdition edition;
  edition.filter = CResourceSource::LoadString(kStrBitmapFiles) + "|*.bmp||";
  edition.memoryCounter = true;
  edition.printedPreview = false;
  RunNvImageManager(host.ParentWindow(), state.nv, edition);
}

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
  CMirelUtilityDlg::SetToolLauncher(IdcNvManager, LaunchClassicNvManager);
  CMirelUtilityDlg::SetToolLauncher(IdcFileTransfer, LaunchFirmwareDownload);
}

void UseClassicEdition(CMirelUtilityApp& app) {
  CResourceSource::UseEdition(QStringLiteral("classic"));
  app.m_registerTools = RegisterClassicTools;
}
