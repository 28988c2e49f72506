#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "app/host/ToolHost.h"
#include "app/nv/NVDlg.h"
#include "app/nv/NvLaunch.h"
#include "app/settings/DlgVMSM.h"
#include "app/settings/VmsmTool.h"
#include "app/transfer/TransferLaunch.h"
#include "link/CommonUtil.h"
#include "printersim/Simulator.h"
#include "resources/ResourceSource.h"
#include "tests/classic/ClassicEdition.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// A host that is not the main window: its own parent window, its own
// identification service and a fixed connection, as another program would
// give the tools.
class OwnHost final : public CToolHost {
 public:
  explicit OwnHost(ConnectionSettings settings) : settings_(std::move(settings)) {}

  QWidget* ParentWindow() override { return &window_; }
  bool ReadConnection(ConnectionSettings& settings) override {
    ++reads;
    if (refuse) return false;
    settings = settings_;
    return true;
  }
  CCommonUtil& Identification() override { return util_; }
  bool IsToolRunning() const override { return false; }

  bool refuse = false;
  int reads = 0;

 protected:
  CToolStates& States() override { return states_; }

 private:
  QWidget window_;
  ConnectionSettings settings_;
  CCommonUtil util_;
  CToolStates states_;
};

ConnectionSettings OverTcp(int port) {
  ConnectionSettings s;
  s.interfaceCode = InterfaceTcpIp;
  s.port = "NET127.0.0.1";
  s.baud = port;
  return s;
}

class ToolOnOwnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    CResourceSource::UseProgram();
    port_ = printer_.StartTcp(0);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override { printer_.Stop(); }

  AppTestEnv env_;
  CScriptedPrompt prompt_;
  printersim::Simulator printer_;
  int port_ = -1;
};

// The NV Image Manager runs over a host of its own: it reads the printer
// through that host's service, shows its windows under that host's window,
// and leaves the connection closed.
TEST_F(ToolOnOwnHost, NvImageManagerTalksThroughTheHostsService) {
  ASSERT_TRUE(printer_.LoadState(StateWithCodes10And12(env_.Root())));
  OwnHost host(OverTcp(port_));
  QStringList codes;
  QWidget* parent = nullptr;
  const auto watch = WhenModal<CNVDlg>([&](CNVDlg& nv) {
    const QListWidget* list = nv.Item<QListWidget>(IdcNvKeyCodes);
    for (int i = 0; i < list->count(); ++i) codes << list->item(i)->text();
    parent = nv.parentWidget();
  });
  LaunchNvImageManager(host);

  EXPECT_EQ(codes, (QStringList{"10", "12"}));
  EXPECT_EQ(parent, host.ParentWindow());
  EXPECT_EQ(host.Identification().m_pendingSettings.baud, port_);
  EXPECT_FALSE(host.Identification().Dev().IsOpen());
  EXPECT_TRUE(prompt_.shown.empty());
}

// A host that refuses its connection settings stops every tool before it
// opens a window, says anything or sends a byte.
TEST_F(ToolOnOwnHost, RefusedSettingsStopEveryToolAtOnce) {
  const std::vector<std::pair<const char*, std::function<void(CToolHost&)>>> tools = {
      {"settings manager", RunVmsmTool},
      {"NV image manager", LaunchNvImageManager},
      {"file transfer", LaunchFileTransfer},
  };
  for (const auto& [name, run] : tools) {
    OwnHost host(OverTcp(port_));
    host.refuse = true;
    bool windowCameUp = false;
    const auto watch = WhenModal<CDialog>([&](CDialog&) { windowCameUp = true; });
    run(host);
    QApplication::processEvents();
    EXPECT_EQ(host.reads, 1) << name;
    EXPECT_FALSE(windowCameUp) << name;
    EXPECT_TRUE(prompt_.shown.empty()) << name;
    EXPECT_TRUE(printer_.CommandLog().empty()) << name;
    EXPECT_FALSE(host.Identification().Dev().IsOpen()) << name;
  }
}

// The settings tool reads the host's connection once a run, over either
// edition's printer side, and leaves the connection closed. The main
// program's side hands the settings to the host's service; the older
// build's keeps them with its own and leaves the host's service alone.
TEST_F(ToolOnOwnHost, SettingsToolReadsTheConnectionOnce) {
  const int unchangedBaud = CCommonUtil().m_pendingSettings.baud;
  for (const bool classic : {false, true}) {
    std::optional<ClassicEdition> edition;
    if (classic) edition.emplace();
    OwnHost host(OverTcp(port_));
    bool managerCameUp = false;
    const auto watch = WhenModal<CDlgVMSM>([&](CDlgVMSM&) { managerCameUp = true; });
    if (classic)
      RunClassicVmsmTool(host);
    else
      RunVmsmTool(host);

    const char* name = classic ? "classic" : "main";
    EXPECT_TRUE(managerCameUp) << name;
    EXPECT_EQ(host.reads, 1) << name;
    EXPECT_TRUE(prompt_.shown.empty()) << name;
    EXPECT_EQ(host.Identification().m_pendingSettings.baud, classic ? unchangedBaud : port_) << name;
    EXPECT_FALSE(classic ? IsClassicVmsmConnectionOpen(host) : host.Identification().Dev().IsOpen()) << name;
  }
}

}  // namespace
