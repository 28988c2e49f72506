#include "platform/SerialDevice.h"

#include <asm/termbits.h>  // NOLINT: only for the struct serial_struct user below
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>
