#pragma once
#include <memory>

#include "app/host/ToolHost.h"
#include "foundation/XString.h"
#include "link/ConnectionSettings.h"

class CCommonVmsm;
class IVmsmRun;

// The printer side of the tool: the identification service and connection
// the runs go over. The main program's is the host's CCommonUtil; another
// build brings its own.
class CVmsmToolPrinter {
 public:
  virtual ~CVmsmToolPrinter() = default;
  // Takes the connection settings the host gave (read once per run) and
  // lends the connection to the engine.
  virtual void Prepare(CCommonVmsm& vmsm, const ConnectionSettings& settings) = 0;
  // A run of the engine over this printer's connection.
  virtual std::unique_ptr<IVmsmRun> MakeRun(CCommonVmsm& vmsm) = 0;
  virtual void CloseConnection() = 0;
  virtual int Model() const = 0;
  virtual XStringA FirmwareVersion() const = 0;
  virtual int FirmwareClass() const = 0;
  // The text page 1 shows and edits.
  virtual XStringA& SettingsText() = 0;
};

// The Virtual Memory Switch Manager (the main window's button 1000): read
// the printer's settings with progress, edit them on the settings pages,
// then write them back (Save) or restore the factory state (Default) with
// progress, keep them in the settings store and tell the user. A failed read
// shows its message; a failed write or factory run shows "Failed to save
// VMSM configuration!". The device connection is closed at the end of every
// path. The settings engine and the pages are kept with the host between
// runs. Blocks until the tool is done (its windows are modal). Interface
// thread only.
void RunVmsmTool(CToolHost& host);

// The same tool over another printer side: the host's connection settings
// are read once, then handed to the printer side.
void RunVmsmToolWith(CToolHost& host, CVmsmToolPrinter& printer);
