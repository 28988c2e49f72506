#include "app/settings/VmsmTool.h"

#include <QPointer>

#include "app/settings/DlgVMSM.h"
#include "app/settings/DlgVMSMTab1.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/DlgVMSMTab3.h"
#include "app/settings/DlgVMSMTab4.h"
#include "app/settings/VmsmProDlg.h"
#include "foundation/Registry.h"
#include "link/CommonUtil.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"
#include "settings/VmsmRun.h"

namespace {

// What the tool keeps of a host between runs: the settings engine, and the
// four pages, children of the host's window from the first run on, so that
// they keep their values between runs. A page that went with its window is
// made again.
struct CVmsmToolState : CToolHost::CToolState {
  CCommonVmsm m_vmsm;
  QPointer<CDlgVMSMTab1> m_page1;
  QPointer<CDlgVMSMTab2> m_page2;
  QPointer<CDlgVMSMTab3> m_page3;
  QPointer<CDlgVMSMTab4> m_page4;
};

void MakePages(CVmsmToolState& s, QWidget* parent) {
  if (s.m_page1.isNull()) s.m_page1 = new CDlgVMSMTab1(parent);
  if (s.m_page2.isNull()) s.m_page2 = new CDlgVMSMTab2(parent);
  if (s.m_page3.isNull()) s.m_page3 = new CDlgVMSMTab3(parent);
  if (s.m_page4.isNull()) s.m_page4 = new CDlgVMSMTab4(parent);
}

// Each page works on a copy of the engine's record; page 1 shows the
// identification service's settings text.
void SeedPages(CVmsmToolState& s, const CCommonUtil& util) {
  s.m_page1->m_vmsm = s.m_vmsm;
  s.m_page2->m_vmsm = s.m_vmsm;
  s.m_page3->m_vmsm = s.m_vmsm;
  s.m_page4->m_vmsm = s.m_vmsm;
  s.m_page1->m_labelText = util.m_settingsText;
}

void CopyBack(CVmsmToolState& s, CCommonUtil& util) {
  CCommonVmsm& r = s.m_vmsm;
  const CDlgVMSMTab1& p1 = *s.m_page1;
  r.m_density = p1.m_density;
  r.m_speed = p1.m_speed;
  r.m_codePage = p1.m_codePage;
  r.m_font = p1.m_font;
  r.m_charMode = p1.m_charMode;
  util.m_settingsText = p1.m_labelText;

  const CDlgVMSMTab2& p2 = *s.m_page2;
  r.m_service = p2.m_service;
  r.m_beepPaper = p2.m_beepPaper;
  r.m_beepLowBat = p2.m_beepLowBat;
  r.m_timeOff = p2.m_timeOff;
  r.m_timeSave = p2.m_timeSave;
  r.m_tearOff = p2.m_tearOff;
  r.m_msr = p2.m_msr;
  r.m_sentinel = p2.m_sentinel;
  for (int t = 0; t < 3; ++t) {
    r.m_trackStart[t] = p2.m_trackStart[t];
    r.m_trackEnd[t] = p2.m_trackEnd[t];
  }

  // Bluetooth values the user did not unlock are not taken, nor sent.
  const CDlgVMSMTab3& p3 = *s.m_page3;
  r.m_baud = p3.m_baud;
  r.m_dataBits = p3.m_dataBits;
  r.m_parity = p3.m_parity;
  r.m_flowControl = p3.m_flowControl;
  r.m_bleMode = p3.m_bleMode;
  r.m_btUnchanged = p3.m_btUnchanged;
  if (p3.m_btUnchanged == 0) {
    r.m_btConnectionMode = p3.m_btConnectionMode;
    r.m_btSecurity = p3.m_btSecurity;
    r.m_btPin = p3.m_btPin;
    r.m_btName = p3.m_btName;
  }
  r.m_radioMode = p3.m_radioMode;
}

void CloseIfOpen(CDev& dev) {
  if (dev.IsOpen()) dev.Close();
}

}  // namespace

void RunVmsmTool(CToolHost& host) {
  if (!host.HandOverConnection()) return;
  CVmsmToolState& state = host.ToolState<CVmsmToolState>();
  CCommonVmsm& vmsm = state.m_vmsm;
  CCommonUtil& util = host.Identification();
  QWidget* parent = host.ParentWindow();
  vmsm.LoadSettings(kVelmaraKey);
  util.ApplySettings();
  vmsm.m_util = &util;

  {
    CVmsmProDlg read(parent);
    read.m_mode = VmsmRunRead;
    read.m_vmsm = &vmsm;
    if (read.DoModal() != IdOk) {
      CloseIfOpen(util.Dev());
      if (!read.m_message.isEmpty()) ShowMessage(parent, read.m_message);
      return;
    }
  }

  MakePages(state, parent);
  SeedPages(state, util);
  int mode = VmsmRunWrite;
  {
    CDlgVMSM manager(parent);
    manager.m_page1 = state.m_page1;
    manager.m_page2 = state.m_page2;
    manager.m_page3 = state.m_page3;
    manager.m_page4 = state.m_page4;
    manager.m_model = util.m_model;
    manager.m_firmwareVersion = util.m_firmwareVersion;
    manager.m_firmwareClass = util.m_firmwareClass;
    if (manager.DoModal() != IdOk) {
      CloseIfOpen(util.Dev());
      return;
    }
    if (manager.m_defaultPressed != 0) mode = VmsmRunFactory;
  }

  CopyBack(state, util);
  CVmsmProDlg write(parent);
  write.m_mode = mode;
  write.m_vmsm = &vmsm;
  if (write.DoModal() != IdOk) {
    CloseIfOpen(util.Dev());
    ShowMessageId(parent, kStrVmsmSaveFailed);
    return;
  }
  vmsm.SaveSettings(kVelmaraKey);
  CloseIfOpen(util.Dev());
  ShowMessageId(parent, kStrVmsmSaved);
}
