/*
 * Converts between errno values and IoStatus pairs. StatusFromErrno sorts an OS error into a
 * result category and keeps the errno. StatusOf chooses a representative errno for a bare result.
 */
#include "platform/IoStatus.h"

#include <cerrno>

#include "IoErrno.h"

namespace platform {

IoStatus StatusFromErrno(int error) {
  switch (error) {
    case 0:
      return {IoResult::Ok, 0};
    case ENOENT:
      return {IoResult::NotFound, error};
    case EACCES:
    case EPERM:
      return {IoResult::Denied, error};
    case EBUSY:
      return {IoResult::Busy, error};
    case ENODEV:
    case EIO:
    case ENXIO:
    case ESHUTDOWN:
      return {IoResult::Gone, error};
    case ETIMEDOUT:
      return {IoResult::TimedOut, error};
    case ECANCELED:
      return {IoResult::Cancelled, error};
    default:
      return {IoResult::Failed, error};
  }
}

// Each category maps to an errno that StatusFromErrno sorts back into the same category. For
// example, Gone gives ENODEV, which maps back to Gone, and Failed gives EINVAL, which falls to the
// default case.
IoStatus StatusOf(IoResult result) {
  switch (result) {
    case IoResult::Ok:
      return {result, 0};
    case IoResult::TimedOut:
      return {result, ETIMEDOUT};
    case IoResult::Cancelled:
      return {result, ECANCELED};
    case IoResult::Gone:
      return {result, ENODEV};
    case IoResult::Busy:
      return {result, EBUSY};
    case IoResult::Denied:
      return {result, EACCES};
    case IoResult::NotFound:
      return {result, ENOENT};
    case IoResult::Failed:
      break;
  }
  // Failed, and any value outside the listed enumerators, ends here with EINVAL.
  return {IoResult::Failed, EINVAL};
}

}  // namespace platform
