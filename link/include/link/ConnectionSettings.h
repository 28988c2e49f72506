#pragma once
#include "foundation/XString.h"

// Interface codes: the main window's interface index and the stored "uPortType".
enum InterfaceCode : int {
  InterfaceSerial = 0,
  InterfaceBluetooth = 1,
  InterfaceUsb = 2,
  InterfaceTcpIp = 3,
};

// How the printer is attached: the record the main window keeps and stores,
// hands to the identification service as its pending settings, and that the
// device connection opens its port from. Plain data; copy it whole.
struct ConnectionSettings {
  // Serial and Bluetooth: the COM name (COM3); USB: the device path; TCP/IP:
  // "NET" followed by the address (NET192.168.0.10).
  XStringA port = "COM1";
  int interfaceCode = InterfaceSerial;
  int baud = 115200;    // for TCP/IP the TCP port number
  int dataBits = 8;     // 7 or 8
  int parity = 0;       // 0 none, 1 odd, 2 even
  int stopBits = 0;     // 0 one stop bit, 2 two stop bits
  int flowControl = 0;  // the index of the main window's flow control list

  // The network address of a TCP/IP port text: the text with every "NET" removed.
  XStringA NetworkAddress() const {
    XStringA address = port;
    address.Replace("NET", "");
    return address;
  }
};
