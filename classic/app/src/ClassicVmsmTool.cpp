#include "app/settings/VmsmTool.h"
#include "classic/ClassicVmsmRun.h"
#include "classic/app/ClassicTools.h"
#include "link/CommonUtil.h"

namespace {

// The older build's identification service, kept with the host between
// runs, and what the settings pages read of the identified printer (model,
// firmware, reader mode) in the form they read it: a main identification
// record that is never opened.
struct CClassicLinkState : CToolHost::CToolState {
  CClassicUtil m_util;
  CCommonUtil m_facts;
};

// A run of the older build that hands what it identified on to the pages'
// record when it returns.
class CClassicToolRun final : public IVmsmRun {
 public:
  CClassicToolRun(CClassicVmsm& engine, CClassicLinkState& link) : m_run(engine), m_link(link) {}
  void SetStepCallback(StepCallback callback) override { m_run.SetStepCallback(std::move(callback)); }
  bool Execute(int mode) override {
    const bool done = m_run.Execute(mode);
    const CClassicUtil& util = m_link.m_util;
    m_link.m_facts.m_model = util.m_model;
    m_link.m_facts.m_modelName = util.m_modelName;
    m_link.m_facts.m_firmwareVersion = util.m_firmwareVersion;
    m_link.m_facts.m_firmwareClass = util.m_firmwareClass;
    m_link.m_facts.m_msrMode = util.m_readerMode;
    return done;
  }
  void Cancel() override { m_run.Cancel(); }
  int MessageId() const override { return m_run.MessageId(); }
  int CompletionDelayMs() const override { return m_run.CompletionDelayMs(); }

 private:
  CClassicVmsmRun m_run;
  CClassicLinkState& m_link;
};

// The settings tool's printer side over the older build's connection: its
// runs, its identification, its engine exchanges on the main program's record.
class CClassicPrinter final : public CVmsmToolPrinter {
 public:
  explicit CClassicPrinter(CClassicLinkState& link) : m_link(link) {}
  void Prepare(CCommonVmsm& vmsm, const ConnectionSettings& settings) override {
    m_link.m_util.m_pendingSettings = settings;
    m_link.m_util.ApplySettings();
    vmsm.m_util = &m_link.m_facts;
    m_engine = std::make_unique<CClassicVmsm>(vmsm, m_link.m_util);
  }
  std::unique_ptr<IVmsmRun> MakeRun(CCommonVmsm&) override {
    return std::make_unique<CClassicToolRun>(*m_engine, m_link);
  }
  void CloseConnection() override { m_link.m_util.Dev().Close(); }
  int Model() const override { return m_link.m_util.m_model; }
  XStringA FirmwareVersion() const override { return m_link.m_util.m_firmwareVersion; }
  int FirmwareClass() const override { return m_link.m_util.m_firmwareClass; }
  XStringA& SettingsText() override { return m_link.m_facts.m_settingsText; }

 private:
  CClassicLinkState& m_link;
  std::unique_ptr<CClassicVmsm> m_engine;
};

}  // namespace

void RunClassicVmsmTool(CToolHost& host) {
  CClassicPrinter printer(host.ToolState<CClassicLinkState>());
  RunVmsmToolWith(host, printer);
}

bool IsClassicVmsmConnectionOpen(CToolHost& host) {
  return host.ToolState<CClassicLinkState>().m_util.Dev().IsOpen();
}
