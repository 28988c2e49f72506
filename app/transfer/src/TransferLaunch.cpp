#include "app/transfer/TransferLaunch.h"

#include "app/MirelUtilityDlg.h"
#include "app/transfer/FirmwarednDlg.h"

void LaunchFileTransfer(CMirelUtilityDlg& main) {
  if (!main.ReadControls()) return;
  CFirmwarednDlg transfer(&main);
  transfer.m_settings = main.m_settings;
  transfer.DoModal();
}

void RegisterFileTransfer() {
  CMirelUtilityDlg::SetToolLauncher(IdcFileTransfer, LaunchFileTransfer);
}
