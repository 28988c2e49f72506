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

// Stores the connection under the same names, interfaceIndex as
// "uPortType" (the main window's interface list position) and the line
// values of settings, all in one write: a reader finds the whole previous
// connection or the whole new one. False, with the previous one kept, when
// the store cannot be written (busy past its wait, read-only, full). Blocks
// for the store's wait at most; any thread.
[[nodiscard]] bool WriteStoredConnection(const ConnectionSettings& settings, int interfaceIndex);
