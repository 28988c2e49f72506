// The TCP listener the simulator answers on and the connections it accepts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "SimulatorImpl.h"

namespace printersim {

// Listens on addr:port (0 picks a free port); the bound port, -1 on failure.
int Simulator::Impl::Listen(int port, const std::string& addr) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1 || port < 0 || port > 65535 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  SetNonBlocking(fd);
  listenFd = fd;
  tcpPort = ntohs(sa.sin_port);
  ++generation;
  return tcpPort;
}

// Takes every connection the kernel has completed; called with `io` held.
void Simulator::Impl::AcceptPending() {
  if (listenFd < 0) return;
  int c;
  while ((c = ::accept(listenFd, nullptr, nullptr)) >= 0) {
    SetNonBlocking(c);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Link l;
    l.fd = c;
    tcpLinks.push_back(std::move(l));
    ++generation;
  }
}

// Closes the listener and every connection.
void Simulator::Impl::CloseTcp() {
  CloseFd(listenFd);
  tcpPort = -1;
  for (Link& l : tcpLinks) CloseFd(l.fd);
  tcpLinks.clear();
}

}  // namespace printersim
