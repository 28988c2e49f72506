#pragma once
#include "app/host/ToolHost.h"

// File Transfer (the main window's button 1002): takes the host's connection
// settings and runs the File Transfer window, which opens its own
// connection with a copy of them.
void LaunchFileTransfer(CToolHost& host);
