#pragma once

class CMirelUtilityDlg;

// The NV Image Manager from the main window's button 1001: hands the
// connection settings over, reads the printer's key codes in the progress
// window (which opens the connection and confirms the printer) and, when
// that succeeded, runs the manager window; the connection is closed at the
// end. A failed read shows the progress window's message.
void LaunchNvImageManager(CMirelUtilityDlg& main);
// Makes button 1001 start LaunchNvImageManager.
void RegisterNvImageManager();
