#include "app/settings/VmsmTool.h"

#include "app/MirelUtilityDlg.h"
#include "app/settings/DlgVMSM.h"
#include "app/settings/DlgVMSMTab1.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/DlgVMSMTab3.h"
#include "app/settings/DlgVMSMTab4.h"
#include "app/settings/VmsmProDlg.h"
#include "foundation/Registry.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"
#include "settings/VmsmRun.h"

namespace {

// The pages live with the main window (as its children) from the first use
// of the tool on, so they keep their values between uses.
void MakePages(CMirelUtilityDlg& main) {
  if (main.m_vmsmTab1 == nullptr) main.m_vmsmTab1 = new CDlgVMSMTab1(&main);
  if (main.m_vmsmTab2 == nullptr) main.m_vmsmTab2 = new CDlgVMSMTab2(&main);
  if (main.m_vmsmTab3 == nullptr) main.m_vmsmTab3 = new CDlgVMSMTab3(&main);
  if (main.m_vmsmTab4 == nullptr) main.m_vmsmTab4 = new CDlgVMSMTab4(&main);
}

// Each page works on a copy of the engine's record; page 1 shows the
// identification service's settings text.
void SeedPages(CMirelUtilityDlg& main) {
  main.m_vmsmTab1->m_vmsm = main.m_vmsm;
  main.m_vmsmTab2->m_vmsm = main.m_vmsm;
  main.m_vmsmTab3->m_vmsm = main.m_vmsm;
  main.m_vmsmTab4->m_vmsm = main.m_vmsm;
  main.m_vmsmTab1->m_labelText = main.m_util.m_settingsText;
}

void CopyBack(CMirelUtilityDlg& main) {
  CCommonVmsm& r = main.m_vmsm;
  const CDlgVMSMTab1& p1 = *main.m_vmsmTab1;
  r.m_density = p1.m_density;
  r.m_speed = p1.m_speed;
  r.m_codePage = p1.m_codePage;
  r.m_font = p1.m_font;
  r.m_charMode = p1.m_charMode;
  main.m_util.m_settingsText = p1.m_labelText;

  const CDlgVMSMTab2& p2 = *main.m_vmsmTab2;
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
  const CDlgVMSMTab3& p3 = *main.m_vmsmTab3;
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

void RunVmsmTool(CMirelUtilityDlg& main) {
  if (!main.HandOverSettings()) return;
  CCommonVmsm& vmsm = main.m_vmsm;
  CCommonUtil& util = main.m_util;
  vmsm.LoadSettings(kVelmaraKey);
  util.ApplySettings();
  vmsm.m_util = &util;

  {
    CVmsmProDlg read(&main);
    read.m_mode = VmsmRunRead;
    read.m_vmsm = &vmsm;
    if (read.DoModal() != IdOk) {
      CloseIfOpen(util.Dev());
      if (!read.m_message.isEmpty()) ShowMessage(&main, read.m_message);
      return;
    }
  }

  MakePages(main);
  SeedPages(main);
  int mode = VmsmRunWrite;
  {
    CDlgVMSM manager(&main);
    manager.m_page1 = main.m_vmsmTab1;
    manager.m_page2 = main.m_vmsmTab2;
    manager.m_page3 = main.m_vmsmTab3;
    manager.m_page4 = main.m_vmsmTab4;
    manager.m_model = util.m_model;
    manager.m_firmwareVersion = util.m_firmwareVersion;
    manager.m_firmwareClass = util.m_firmwareClass;
    if (manager.DoModal() != IdOk) {
      CloseIfOpen(util.Dev());
      return;
    }
    if (manager.m_defaultPressed != 0) mode = VmsmRunFactory;
  }

  CopyBack(main);
  CVmsmProDlg write(&main);
  write.m_mode = mode;
  write.m_vmsm = &vmsm;
  if (write.DoModal() != IdOk) {
    CloseIfOpen(util.Dev());
    ShowMessageId(&main, kStrVmsmSaveFailed);
    return;
  }
  vmsm.SaveSettings(kVelmaraKey);
  CloseIfOpen(util.Dev());
  ShowMessageId(&main, kStrVmsmSaved);
}

void RegisterVmsmTool() {
  CMirelUtilityDlg::SetToolLauncher(IdcVmsm, RunVmsmTool);
}
