#pragma once
#include "link/ConnectionSettings.h"

// Reads the connection the main window stored at its last Exit ("uPortType",
// "uPort", "uBaudrate", "uDatabit", "uParity", "uStopbit", "uFlowcontrol"
// under the program's key) into settings. A stored interface outside the
// interface list reads as serial; storedInterface (when not null) receives
// the stored number as it is. A value the store lacks keeps what settings
// held. False, with settings and storedInterface untouched, when no
// interface is stored. Reads the settings store only (a USB port is the
// path as stored); any thread.
[[nodiscard]] bool ReadStoredConnection(ConnectionSettings& settings, int* storedInterface = nullptr);
