#pragma once

class CMirelUtilityApp;
class CToolHost;

// The older build's tools as its main window starts them.

// Window 131, the Firmware Download Manager, over a connection of its own
// made from the host's connection settings.
void LaunchFirmwareDownload(CToolHost& host);

// The NV Image Manager over the older build's connection and identification,
// with its bitmap pictures.
void LaunchClassicNvManager(CToolHost& host);

// The Virtual Memory Switch Manager over the older build's connection,
// identification and settings runs.
void RunClassicVmsmTool(CToolHost& host);

// True while the settings tool's connection kept with the host is open (the
// tool closes it on every path before it returns).
bool IsClassicVmsmConnectionOpen(CToolHost& host);

// Registers the older build's launchers with the main window and sets the
// window's edition (fixed COM list, no statistics values).
void RegisterClassicTools();

// Makes app velmara-classic before its InitInstance: the older build's own
// copies (its edition "classic") come before the others of whichever
// resources are current, the program's or a language pack's, and its tools
// are registered.
void UseClassicEdition(CMirelUtilityApp& app);
