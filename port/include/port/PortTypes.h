#pragma once

// Port type codes: bit values, a port has exactly one.
enum PortType : int {
  PortTypeWifi = 1,
  PortTypeEthernet = 2,
  PortTypeBluetooth = 4,
  PortTypeBle = 8,
  PortTypeUsb = 16,
  PortTypeSerial = 32,
  PortTypeParallel = 64,
};

// A port's connection status; no other values are used.
enum ConnectStatus : int {
  ConnectStatusInitial = 2000,  // never opened
  ConnectStatusOnline = 2001,
  ConnectStatusOffline = 2003,
};

// How the bytes of a port are sorted into devices.
enum ConnectMode : int {
  ConnectModePrinter = 0,  // a plain printer: everything is device 0
  ConnectModeHubio = 1,    // the maker's gateway device, framed packets
  ConnectModeDetect = 2,   // ask at open which of the two it is
};

// The five time-outs of a serial or parallel port, in ms, as the design
// gives them: a write may take writeMultiplier per byte plus writeConstant.
struct Timeouts {
  int readInterval = 0;
  int readMultiplier = 0;
  int readConstant = 0;
  int writeMultiplier = 0;
  int writeConstant = 0;
};
