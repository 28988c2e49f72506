#pragma once
// The one translation of Windows error numbers into the device I/O results;
// every Windows device backend fails through it.
#include "platform/IoStatus.h"

namespace platform {

// The result a GetLastError value stands for, with the value beside it:
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND not found; ERROR_ACCESS_DENIED
// denied (for a device another program holds this is what Windows answers,
// see IoStatus.cpp); ERROR_SHARING_VIOLATION, ERROR_BUSY busy;
// ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE, ERROR_BAD_COMMAND,
// ERROR_DEV_NOT_EXIST, ERROR_DEVICE_REMOVED gone; ERROR_SEM_TIMEOUT,
// WAIT_TIMEOUT timed out; ERROR_OPERATION_ABORTED cancelled; 0 ok; anything
// else failed.
IoStatus StatusFromWinError(unsigned long error);

}  // namespace platform
