#pragma once

// Baud rates outside the standard table, for SerialDevice. Kept apart
// because the kernel's termios2 definitions cannot share a translation unit
// with <termios.h>.
namespace platform::serialbaud {

// Sets both line speeds of the open tty fd to baud (any rate of 1 or more)
// and leaves every other setting as it is. The driver may round to a rate
// its clock can make: false with errno EINVAL when it lands more than 3 %
// away, false with the ioctl's errno when the device refuses.
bool SetAnyRate(int fd, int baud);

// The output speed the tty fd runs at now; -1 with errno on failure.
int CurrentRate(int fd);

}  // namespace platform::serialbaud
