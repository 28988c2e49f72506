#pragma once
#include "app/host/ToolHost.h"

class CMirelUtilityDlg;

// The main window as its tools see it: its controls give the connection
// settings, it owns the identification service, it is the tools' parent
// window, and it runs one tool at a time. Lives inside the main window.
class CMainToolHost final : public CToolHost {
 public:
  explicit CMainToolHost(CMirelUtilityDlg& window) : window_(window) {}

  QWidget* ParentWindow() override;
  [[nodiscard]] bool ReadConnection(ConnectionSettings& settings) override;
  CCommonUtil& Identification() override;
  bool IsToolRunning() const override;

 protected:
  CToolStates& States() override { return states_; }

 private:
  CMirelUtilityDlg& window_;
  CToolStates states_;
};
