#pragma once
#include "app/host/ToolHost.h"
#include "app/nv/NVDlg.h"
#include "nvimage/CommonNv.h"

class QWidget;

// What the NV Image Manager keeps of a host between its runs: the NV image
// service with the user's picture list and the printer's key codes.
struct CNvToolState : CToolHost::CToolState {
  CCommonNv nv;
};

// The NV Image Manager (the main window's button 1001): hands the host's
// connection settings to its identification service, reads the printer's
// key codes in the progress window (which opens the connection and confirms
// the printer) and, when that succeeded, runs the manager window; the
// connection is closed at the end. A failed read shows the progress
// window's message.
void LaunchNvImageManager(CToolHost& host);

// The same run over a service already lent its printer (CCommonNv::Printer),
// for a program with a connection and pictures of its own; edition says how
// its manager window differs.
void RunNvImageManager(QWidget* parent, CCommonNv& nv, const NvWindowEdition& edition = {});
