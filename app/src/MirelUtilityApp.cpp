#include "app/MirelUtilityApp.h"

#include "app/LanguagePack.h"
#include "app/MirelUtilityDlg.h"
#include "app/QtTranslations.h"
#include "app/nv/NvLaunch.h"
#include "app/settings/VmsmTool.h"
#include "app/transfer/TransferLaunch.h"
#include "discovery/DriverHelper.h"
#include "platform/Files.h"
#include "platform/Locale.h"
#include "platform/SettingsStore.h"
#include "resources/ResourceSource.h"
#include "resources/UserPrompt.h"

bool CMirelUtilityApp::InitInstance() {
  if (m_packFolder.empty()) m_packFolder = platform::ProgramFolder();
  m_packLoaded = LoadLanguagePack(platform::SystemDefaultLangId(), m_packFolder);
  // Qt's own windows and buttons speak the pack's language too.
  if (m_packLoaded) static_cast<void>(LoadQtTranslations(platform::SystemDefaultLangId()));  // English otherwise

  // Shown when the settings store cannot be written, so that settings are
  // not lost without notice.
  if (!platform::SettingsStore::Machine().IsWritable()) {
    ShowMessage(nullptr, CMirelUtilityDlg::StoreNotWritableText(), MbOk | MbIconExclamation);
    m_settingsWarningShown = 1;
  }
  // Print queues that an earlier run paused and never gave back (it was
  // killed or crashed) print again.
  CDriverHelper::GetInstance()->ReleaseStaleHolds();

  if (m_registerTools) {
    m_registerTools();
  } else {
    CMirelUtilityDlg::SetToolLauncher(IdcVmsm, RunVmsmTool);
    CMirelUtilityDlg::SetToolLauncher(IdcNvManager, LaunchNvImageManager);
    CMirelUtilityDlg::SetToolLauncher(IdcFileTransfer, LaunchFileTransfer);
  }
  CMirelUtilityDlg dialog;
  RunMainWindow(dialog);
  return false;
}

int CMirelUtilityApp::RunMainWindow(CMirelUtilityDlg& dialog) {
  return dialog.DoModal();
}
