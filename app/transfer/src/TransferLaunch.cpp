/*
 * Runs the File Transfer window modally with the host's connection settings, or nothing when those
 * cannot be read.
 */
#include "app/transfer/TransferLaunch.h"

#include "app/transfer/FirmwarednDlg.h"

void LaunchFileTransfer(CToolHost& host) {
  ConnectionSettings settings;
  if (!host.ReadConnection(settings)) return;
  CFirmwarednDlg transfer(host.ParentWindow());
  transfer.m_settings = settings;
  transfer.DoModal();
}
