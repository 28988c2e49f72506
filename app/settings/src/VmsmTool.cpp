/*
 * Runs the printer settings tool for a host. It reads the connection, loads the stored settings
 * and prepares the printer side. Next it runs a read pass behind a progress dialog and shows the
 * four-page manager seeded from the engine's record. After the manager closes with OK, it copies
 * the page values back and runs a write or factory pass. Finally it stores the settings on this
 * computer. The engine and pages live in per-host state, so they keep their values between runs.
 * CHostPrinter ties the host's identification service to CVmsmToolPrinter, and RunVmsmToolWith
 * accepts any printer side.
 */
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
#include "platform/SettingsStore.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"
#include "settings/VmsmRun.h"

namespace {

// What the tool keeps of a host between runs: the settings engine, and the
// four pages, children of the host's window from the first run on, so that
// they keep their values between runs. A page that went with its window is
// made again.
struct CVmsmToolState : CToolHost::CToolState {
  // This is the engine record that the pages copy from and CopyBack writes into.
  CCommonVmsm vmsm;
  QPointer<CDlgVMSMTab1> page1;
  QPointer<CDlgVMSMTab2> page2;
  QPointer<CDlgVMSMTab3> page3;
  QPointer<CDlgVMSMTab4> page4;
};

// A QPointer turns null when its page is destroyed, for example with its parent window, so only
// missing pages are made again.
void MakePages(CVmsmToolState& s, QWidget* parent) {
  if (s.page1.isNull()) s.page1 = new CDlgVMSMTab1(parent);
  if (s.page2.isNull()) s.page2 = new CDlgVMSMTab2(parent);
  if (s.page3.isNull()) s.page3 = new CDlgVMSMTab3(parent);
  if (s.page4.isNull()) s.page4 = new CDlgVMSMTab4(parent);
}

// Each page works on a copy of the engine's record; page 1 shows the
// identification service's settings text.
void SeedPages(CVmsmToolState& s, CVmsmToolPrinter& printer) {
  // Each page's OnInitDialog fills its controls from this copy.
  s.page1->m_vmsm = s.vmsm;
  s.page2->m_vmsm = s.vmsm;
  s.page3->m_vmsm = s.vmsm;
  s.page4->m_vmsm = s.vmsm;
  s.page1->m_labelText = printer.SettingsText();
}

void CopyBack(CVmsmToolState& s, CVmsmToolPrinter& printer) {
  CCommonVmsm& r = s.vmsm;
  const CDlgVMSMTab1& p1 = *s.page1;
  r.m_density = p1.m_density;
  r.m_speed = p1.m_speed;
  r.m_codePage = p1.m_codePage;
  r.m_font = p1.m_font;
  r.m_charMode = p1.m_charMode;
  // SettingsText returns a reference, so this assignment writes into the printer side's own text.
  printer.SettingsText() = p1.m_labelText;

  const CDlgVMSMTab2& p2 = *s.page2;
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
  const CDlgVMSMTab3& p3 = *s.page3;
  // The serial values and the BLE flag are always taken.
  r.m_baud = p3.m_baud;
  r.m_dataBits = p3.m_dataBits;
  r.m_parity = p3.m_parity;
  r.m_flowControl = p3.m_flowControl;
  r.m_bleMode = p3.m_bleMode;
  // The flag is copied into the record whether or not the Bluetooth values were taken.
  r.m_btUnchanged = p3.m_btUnchanged;
  if (p3.m_btUnchanged == 0) {
    r.m_btConnectionMode = p3.m_btConnectionMode;
    r.m_btSecurity = p3.m_btSecurity;
    r.m_btPin = p3.m_btPin;
    r.m_btName = p3.m_btName;
  }
  r.m_radioMode = p3.m_radioMode;
}

// The main program's printer side: the host's identification service, the
// settings becoming its pending ones.
class CHostPrinter final : public CVmsmToolPrinter {
 public:
  explicit CHostPrinter(CCommonUtil& util) : m_util(util) {}
  // The settings become the service's pending ones and are applied. Linking the record to the
  // service is what ModelOf and FirmwareClassOf read.
  void Prepare(CCommonVmsm& vmsm, const ConnectionSettings& settings) override {
    m_util.m_pendingSettings = settings;
    m_util.ApplySettings();
    vmsm.m_util = &m_util;
  }
  std::unique_ptr<IVmsmRun> MakeRun(CCommonVmsm& vmsm) override { return std::make_unique<CVmsmRun>(vmsm); }
  void CloseConnection() override {
    // This closes only a device that is open, so it can be called after any outcome.
    if (m_util.Dev().IsOpen()) m_util.Dev().Close();
  }
  int Model() const override { return m_util.m_model; }
  XStringA FirmwareVersion() const override { return m_util.m_firmwareVersion; }
  int FirmwareClass() const override { return m_util.m_firmwareClass; }
  XStringA& SettingsText() override { return m_util.m_settingsText; }

 private:
  CCommonUtil& m_util;
};

}  // namespace

void RunVmsmTool(CToolHost& host) {
  CHostPrinter printer(host.Identification());
  RunVmsmToolWith(host, printer);
}

void RunVmsmToolWith(CToolHost& host, CVmsmToolPrinter& printer) {
  ConnectionSettings settings;
  // If the connection cannot be read, the tool ends with no message.
  if (!host.ReadConnection(settings)) return;
  CVmsmToolState& state = host.ToolState<CVmsmToolState>();
  CCommonVmsm& vmsm = state.vmsm;
  QWidget* parent = host.ParentWindow();
  vmsm.LoadSettings(kVelmaraKey);
  printer.Prepare(vmsm, settings);
  // The lambda holds references; printer and vmsm outlive both progress dialogs in this function.
  const auto makeRun = [&printer, &vmsm] { return printer.MakeRun(vmsm); };

  {
    CVmsmProDlg read(parent);
    read.m_mode = VmsmRunRead;
    read.m_vmsm = &vmsm;
    read.m_makeRun = makeRun;
    // Any result but IdOk ends the tool. A message is shown only when the run left one, and a run
    // stopped by the user leaves none.
    if (read.DoModal() != IdOk) {
      printer.CloseConnection();
      if (!read.m_message.isEmpty()) ShowMessage(parent, read.m_message);
      return;
    }
  }

  MakePages(state, parent);
  SeedPages(state, printer);
  int mode = VmsmRunWrite;
  {
    CDlgVMSM manager(parent);
    manager.m_page1 = state.page1;
    manager.m_page2 = state.page2;
    manager.m_page3 = state.page3;
    manager.m_page4 = state.page4;
    manager.m_model = static_cast<ModelId>(printer.Model());
    manager.m_firmwareVersion = printer.FirmwareVersion();
    manager.m_firmwareClass = printer.FirmwareClass();
    if (manager.DoModal() != IdOk) {
      printer.CloseConnection();
      return;
    }
    // The manager's Default button turns the write pass into a factory run.
    if (manager.m_defaultPressed != 0) mode = VmsmRunFactory;
  }

  // Page values reach the record only after the manager returned IdOk.
  CopyBack(state, printer);
  CVmsmProDlg write(parent);
  write.m_mode = mode;
  write.m_vmsm = &vmsm;
  write.m_makeRun = makeRun;
  // A failed write and one the user stopped both end with the save-failed message.
  if (write.DoModal() != IdOk) {
    printer.CloseConnection();
    ShowMessageId(parent, kStrVmsmSaveFailed);
    return;
  }
  // A nonzero result from SaveSettings counts as stored.
  const bool stored = vmsm.SaveSettings(kVelmaraKey) != 0;
  printer.CloseConnection();
  // This message appears even when the local store failed, because the printer already holds the
  // settings.
  ShowMessageId(parent, kStrVmsmSaved);
  // The printer has its settings; only this computer's copy is missing.
  if (!stored) {
    // The message names the machine settings store's path, so the user can see where storing
    // failed.
    const QString where = QString::fromStdString(platform::SettingsStore::Machine().Path());
    ShowMessage(parent, CResourceSource::LoadString(kStrVmsmValuesNotStored).arg(where), MbOk | MbIconExclamation);
  }
}
