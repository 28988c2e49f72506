/*
 * Copies the host's chosen connection settings into the identification service's pending settings,
 * unless the host refuses them.
 */
#include "app/host/ToolHost.h"

#include "link/CommonUtil.h"

bool CToolHost::HandOverConnection() {
  ConnectionSettings settings;
  if (!ReadConnection(settings)) return false;
  Identification().m_pendingSettings = settings;
  return true;
}
