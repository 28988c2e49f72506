#pragma once
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "link/ConnectionSettings.h"

class CCommonUtil;
class QWidget;

// What a tool needs from the window that starts it, and nothing more. The
// tools (the Virtual Memory Switch Manager, the NV Image Manager, File
// Transfer) are written against this and never see the window behind it:
// the main window is one host, another program can be one too, over a
// connection of its own. A tool is a function of its host:
//
//   void RunMyTool(CToolHost& host) {
//     if (!host.HandOverConnection()) return;       // refused; the user was told
//     CMyToolState& state = host.ToolState<CMyToolState>();  // kept between runs
//     CMyDlg dlg(state.engine, host.ParentWindow());
//     dlg.DoModal();
//     CDev& dev = host.Identification().Dev();
//     if (dev.IsOpen()) dev.Close();
//   }
//
// Interface thread only; a host runs one tool at a time.
class CToolHost {
 public:
  // What a tool keeps between its runs (its engine, its pages): one object
  // per tool and host, made on the tool's first run.
  class CToolState {
   public:
    virtual ~CToolState() = default;
  };

  // Where a host keeps its tools' states. A host declares it after its
  // identification service, so that the states (which may hold a pointer to
  // the service) go first.
  class CToolStates {
   public:
    std::unique_ptr<CToolState>& Slot(std::type_index tool) { return states_[tool]; }

   private:
    std::map<std::type_index, std::unique_ptr<CToolState>> states_;
  };

  CToolHost() = default;
  CToolHost(const CToolHost&) = delete;
  CToolHost& operator=(const CToolHost&) = delete;

  // The parent of the tool's windows and message boxes; a tool that keeps
  // windows between runs makes them children of it.
  virtual QWidget* ParentWindow() = 0;

  // The connection settings the user chose. False when the host refused
  // them (it has told the user why): the tool then stops at once. On the
  // way the interface code is handed to the identification service.
  [[nodiscard]] virtual bool ReadConnection(ConnectionSettings& settings) = 0;

  // The printer identification service with its device connection, owned
  // by the host for its whole life. A tool closes the connection on every
  // path before it returns.
  virtual CCommonUtil& Identification() = 0;

  // True while a tool of this host runs: the host starts no second one.
  virtual bool IsToolRunning() const = 0;

  // ReadConnection, then the settings become the identification service's
  // pending settings. False, with nothing handed over, when refused.
  [[nodiscard]] bool HandOverConnection();

  // The state of type State, kept for as long as the host lives.
  template <class State>
  State& ToolState() {
    std::unique_ptr<CToolState>& slot = States().Slot(std::type_index(typeid(State)));
    if (!slot) slot = std::make_unique<State>();
    return static_cast<State&>(*slot);
  }

 protected:
  ~CToolHost() = default;
  virtual CToolStates& States() = 0;
};
