// The pseudo-terminal the simulator answers on, and the COM link that lets
// the product open it as COMn.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "SimulatorImpl.h"

namespace printersim {

bool Simulator::Impl::OpenPty() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    return false;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) {
    ::close(master);
    return false;
  }
  termios tio{};
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  SetNonBlocking(master);
  ptyLink = Link{};
  ptyLink.fd = master;
  ptyLink.pty = true;
  ptyHeldSlave = slave;
  ptyPath = name;
  UpdateComLink();
  ++generation;
  return true;
}

void Simulator::Impl::ClosePty() {
  CloseFd(ptyLink.fd);
  CloseFd(ptyHeldSlave);
  ptyLink = Link{};
  ++generation;
}

void Simulator::Impl::UpdateComLink() {
  if (options.comLinkDir.empty() || ptyPath.empty()) return;
  ::mkdir(options.comLinkDir.c_str(), 0755);  // an existing folder is fine
  comLink = options.comLinkDir + "/com" + std::to_string(options.comLinkNumber);
  std::string tmp = comLink + ".new";
  ::unlink(tmp.c_str());
  // Replace the link in one step so a reader never finds it missing.
  if (::symlink(ptyPath.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), comLink.c_str()) != 0) {
    std::fprintf(stderr, "printer-sim: cannot link %s: %s\n", comLink.c_str(), std::strerror(errno));
    ::unlink(tmp.c_str());
  }
}

// Removes the COM link when it still names this simulator's pty.
void Simulator::Impl::RemoveComLink() {
  if (!comLink.empty()) {
    char target[256];
    ssize_t n = ::readlink(comLink.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == ptyPath) ::unlink(comLink.c_str());
    comLink.clear();
  }
}

}  // namespace printersim
