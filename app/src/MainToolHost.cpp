/*
 * Lets a tool reach the main window: its widget, settings read from its controls, its
 * identification helper and tool state.
 */
#include "app/MainToolHost.h"

#include "app/MirelUtilityDlg.h"

QWidget* CMainToolHost::ParentWindow() {
  return &window_;
}

bool CMainToolHost::ReadConnection(ConnectionSettings& settings) {
  // A refused field leaves settings untouched.
  if (!window_.ReadControls()) return false;
  settings = window_.m_settings;
  return true;
}

CCommonUtil& CMainToolHost::Identification() {
  return window_.m_util;
}

bool CMainToolHost::IsToolRunning() const {
  return window_.IsToolRunning();
}
