#pragma once

class CMirelUtilityDlg;

// File Transfer from the main window's button 1002: reads
// the controls and runs the File Transfer window with a copy of the
// connection settings.
void LaunchFileTransfer(CMirelUtilityDlg& main);
// Makes button 1002 start LaunchFileTransfer.
void RegisterFileTransfer();
