// No <termios.h> here: its struct termios clashes with the kernel's, which
// termios2 needs.
#include "SerialBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>

namespace platform::serialbaud {

bool SetAnyRate(int fd, int baud) {
  if (baud < 1) {
    errno = EINVAL;
    return false;
  }
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  // BOTHER: the speeds are the numbers in c_ispeed / c_ospeed.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  if (::ioctl(fd, TCSETS2, &tio) != 0) return false;
  const int actual = CurrentRate(fd);
  if (actual < 0) return false;
  if (std::llabs(static_cast<long long>(actual) - baud) * 100 > 3LL * baud) {
    errno = EINVAL;
    return false;
  }
  return true;
}

int CurrentRate(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<int>(tio.c_ospeed);
}

}  // namespace platform::serialbaud
