// Another run of the program for the print queue tests: opens the serial port
// named by its argument as the program does (its print queues are held),
// says "held" on standard output, and keeps the port until its standard
// input ends; then closes it and says "closed". The tests kill it to stand
// for a run that crashes while it holds a port.
#include <unistd.h>

#include <cstdio>

#include "port/PortListMng.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  CPortListMng* mng = CPortListMng::GetInstance();
  const int id = mng->Create(PortTypeSerial, argv[1]);
  if (id == 0 || mng->OpenPort(id, 0) != 1) {
    std::puts("failed");
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char c = 0;
  while (::read(0, &c, 1) > 0) {
  }
  mng->ClosePort(id, 0);
  mng->Remove(id, 0);
  CPortListMng::DestroyInstance();
  std::puts("closed");
  std::fflush(stdout);
  return 0;
}
