#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>

// Writes to a pseudo-terminal's slave until its master side, which nobody
// reads, takes nothing more: a printer that stopped taking data. The kernel
// moves bytes on between its buffers in the background, so room is looked
// for again until none has come for a while.
inline void StallPty(const std::string& slave) {
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  char block[1024] = {};
  for (int quiet = 0; quiet < 10;) {
    if (::write(fd, block, sizeof block) > 0) {
      quiet = 0;
      continue;
    }
    ++quiet;
    ::usleep(20000);
  }
  ::close(fd);
}
