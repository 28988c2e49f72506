#include "app/MainToolHost.h"

#include "app/MirelUtilityDlg.h"

QWidget* CMainToolHost::ParentWindow() {
  return &m_window;
}

bool CMainToolHost::ReadConnection(ConnectionSettings& settings) {
  if (!m_window.ReadControls()) return false;
  settings = m_window.m_settings;
  return true;
}

CCommonUtil& CMainToolHost::Identification() {
  return m_window.m_util;
}

bool CMainToolHost::IsToolRunning() const {
  return m_window.IsToolRunning();
}
