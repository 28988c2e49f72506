#include "app/settings/VmsmTool.h"
#include "classic/ClassicVmsmRun.h"
#include "classic/app/ClassicTools.h"

namespace {

// The older build's identification service, kept with the host between runs.
struct CClassicLinkState : CToolHost::CToolState {
  CClassicUtil m_util;
  XStringA m_settingsText;
};

// The settings tool's printer side over the older build's connection: its
// runs, its identification, its engine exchanges on the main program's record.
class CClassicPrinter final : public CVmsmToolPrinter {
 public:
  CClassicPrinter(CClassicLinkState& link, const ConnectionSettings& settings) : m_link(link) {
    m_link.m_util.m_pendingSettings = settings;
  }
  void Prepare(CCommonVmsm& vmsm) override {
    m_link.m_util.ApplySettings();
    // The record is the main program's; no main identification service is lent.
    vmsm.m_util = nullptr;
    m_engine = std::make_unique<CClassicVmsm>(vmsm, m_link.m_util);
  }
  std::unique_ptr<IVmsmRun> MakeRun(CCommonVmsm&) override { return std::make_unique<CClassicVmsmRun>(*m_engine); }
  void CloseConnection() override { m_link.m_util.Dev().Close(); }
  int Model() const override { return m_link.m_util.m_model; }
  XStringA FirmwareVersion() const override { return m_link.m_util.m_firmwareVersion; }
  int FirmwareClass() const override { return m_link.m_util.m_firmwareClass; }
  XStringA& SettingsText() override { return m_link.m_settingsText; }

 private:
  CClassicLinkState& m_link;
  std::unique_ptr<CClassicVmsm> m_engine;
};

}  // namespace

void RunClassicVmsmTool(CToolHost& host) {
  ConnectionSettings settings;
  if (!host.ReadConnection(settings)) return;
  CClassicPrinter printer(host.ToolState<CClassicLinkState>(), settings);
  RunVmsmToolWith(host, printer);
}
