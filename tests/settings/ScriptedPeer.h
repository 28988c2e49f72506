/*
 * Loopback TCP server that answers test clients from its own thread. The constructor binds an
 * ephemeral port, reads the chosen port back and starts Serve. Serve polls the listener and all
 * clients, accepts new connections, counts each chunk that starts with one of three lead bytes,
 * and sends the fixed reply. The destructor sets stop_, joins the thread and closes the listener.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A loopback TCP peer that answers every command it receives (a chunk
// starting with a command lead byte) with one fixed reply: a printer that
// gives wrong answers on purpose. Stops by itself when destroyed.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<std::uint8_t> reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once listener_ and port_ are set.
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedPeer() {
    // Serve checks stop_ after each poll of at most 20 ms, so the join returns shortly after.
    stop_.store(true);
    thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }
  int Commands() const { return commands_.load(); }

 private:
  void Serve() {
    std::vector<int> clients;
    while (!stop_.load()) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (int c : clients) fds.push_back({c, POLLIN, 0});
      // A timeout or error simply loops again, which is how stop_ gets checked.
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) clients.push_back(::accept(listener_, nullptr, nullptr));
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        std::uint8_t buf[512];
        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) continue;
        // Only the first byte of each received chunk is tested, so two commands read in one recv
        // count and get answered once.
        if (buf[0] == 0x1D || buf[0] == 0x08 || buf[0] == 0x1F) {
          ++commands_;
          ::send(fds[i].fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        }
      }
    }
    for (int c : clients) ::close(c);
  }

  std::vector<std::uint8_t> reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  // Atomic because the test thread reads Commands while Serve increments it.
  std::atomic<int> commands_{0};
  std::thread thread_;
};
