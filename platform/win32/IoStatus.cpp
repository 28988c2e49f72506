#include "platform/IoStatus.h"

#include <windows.h>

#include "IoWinError.h"

namespace platform {

IoStatus StatusFromWinError(unsigned long error) {
  const int number = static_cast<int>(error);
  switch (error) {
    case ERROR_SUCCESS:
      return {IoResult::Ok, 0};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return {IoResult::NotFound, number};
    // A serial port another program has open also answers access denied:
    // the driver allows one open. The port layer reports it as the design
    // does (no right to use the port), with the number beside it.
    case ERROR_ACCESS_DENIED:
      return {IoResult::Denied, number};
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return {IoResult::Busy, number};
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
    case ERROR_BROKEN_PIPE:
    case ERROR_INVALID_HANDLE:
      return {IoResult::Gone, number};
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT:
      return {IoResult::TimedOut, number};
    case ERROR_OPERATION_ABORTED:
      return {IoResult::Cancelled, number};
    default:
      return {IoResult::Failed, number};
  }
}

IoStatus StatusOf(IoResult result) {
  switch (result) {
    case IoResult::Ok:
      return {result, 0};
    case IoResult::TimedOut:
      return {result, ERROR_SEM_TIMEOUT};
    case IoResult::Cancelled:
      return {result, ERROR_OPERATION_ABORTED};
    case IoResult::Gone:
      return {result, ERROR_DEVICE_NOT_CONNECTED};
    case IoResult::Busy:
      return {result, ERROR_BUSY};
    case IoResult::Denied:
      return {result, ERROR_ACCESS_DENIED};
    case IoResult::NotFound:
      return {result, ERROR_FILE_NOT_FOUND};
    case IoResult::Failed:
      break;
  }
  return {IoResult::Failed, ERROR_INVALID_PARAMETER};
}

}  // namespace platform
