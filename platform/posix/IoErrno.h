#pragma once
// The one translation of errno into the device I/O results; every POSIX
// device backend fails through it.
#include "platform/IoStatus.h"

namespace platform {

// The result an errno value stands for, with the value beside it: ENOENT not
// found; EACCES, EPERM denied; EBUSY busy; ENODEV, EIO, ENXIO, ESHUTDOWN gone
// (unplugged, hung up, the interface went away); ETIMEDOUT timed out;
// ECANCELED cancelled; 0 ok; anything else failed.
IoStatus StatusFromErrno(int error);

}  // namespace platform
