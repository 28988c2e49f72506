#pragma once

class CMirelUtilityDlg;

// The Virtual Memory Switch Manager as the main window's button 1000 runs
// it: read the printer's settings with progress, edit them on the settings
// pages, then write them back (Save) or restore the factory state (Default)
// with progress, keep them in the settings store and tell the user. A failed
// read shows its message; a failed write or factory run shows "Failed to
// save VMSM configuration!". The device connection is closed at the end of
// every path. Blocks the interface thread's caller until the tool is done
// (its windows are modal). Interface thread only.
void RunVmsmTool(CMirelUtilityDlg& main);

// Makes button 1000 of the main window start RunVmsmTool (program start).
void RegisterVmsmTool();
