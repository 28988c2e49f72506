#include "discovery/DriverHelper.h"

CDriverHelper::~CDriverHelper() = default;

bool CDriverHelper::MoveWindowsDriverPort(const XStringA& portName, XStringA& errorText) {
  (void)portName;
  (void)errorText;
  return true;
}

bool CDriverHelper::RestoreWindowsDriverPort(const XStringA& portName) {
  (void)portName;
  movedQueues_.clear();
  return true;
}

void CDriverHelper::ListBluetoothPorts(XStringAList& ports) {
  (void)ports;
}

int CDriverHelper::GetBluetoothStackKind(const XStringA& portName) {
  (void)portName;
  return StackOther;
}

int CDriverHelper::GetDeviceState(const XStringA& portName) {
  (void)portName;
  return -1;
}

int CDevManHelper::SetUsage(const XStringA& portName, bool enable) {
  (void)portName;
  (void)enable;
  return 0;
}
