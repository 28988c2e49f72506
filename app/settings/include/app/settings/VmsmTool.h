#pragma once
#include "app/host/ToolHost.h"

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
