// Prints, side by side in one run:
//  - latency from the printer's reply to CDev::Transact returning, over a
//    pseudo-terminal and over loopback TCP (median and 99th percentile);
//  - write throughput through CDev to the printer simulator as a ratio of a
//    plain write loop to the same device (pty) or listener (TCP);
//  - the CPU time an open, idle port costs per second;
//  - how long closing a TCP port takes, also after a stalled printer's FIN.
// Usage: port_bench [latency samples, default 300]
//        port_bench --smoke   (every figure once on little data, quickly:
//                              shows that the benchmark runs; figures mean nothing)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/AppFlags.h"
#include "link/Dev.h"
#include "port/PortListMng.h"
#include "printersim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Times a thread of this process was switched in (voluntary and not).
long TaskSwitches(int tid) {
  std::FILE* f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/status").c_str(), "r");
  if (f == nullptr) return 0;
  long total = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    long n = 0;
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1 ||
        std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1) {
      total += n;
    }
  }
  std::fclose(f);
  return total;
}

// Thread ids of this process.
std::vector<int> Tasks() {
  std::vector<int> ids;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) ids.push_back(std::atoi(e.path().filename().c_str()));
  return ids;
}

// CPU time a thread of this process has used, in ms (0 once it has gone).
double TaskCpuMs(int tid) {
  std::FILE* f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/schedstat").c_str(), "r");
  if (f == nullptr) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  std::fclose(f);
  return ns / 1e6;
}

const std::uint8_t kGsIC[] = {0x1D, 0x49, 0x43};
const std::uint8_t kUnderscore[] = {0x5F};
const std::uint8_t kNul[] = {0x00};
const std::uint8_t kReply[] = {0x5F, 'M', 'X', '-', 'E', 'l', 'm', 0x00};

// A printer stand-in that notes the moment it replies: it waits a random
// 0..20 ms after each command (so replies fall at every phase of the
// exchange's polling), stamps the time and writes the reply.
class StampingPrinter {
 public:
  explicit StampingPrinter(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~StampingPrinter() {
    stop_ = true;
    thread_.join();
  }
  Clock::time_point LastReply() const { return Clock::time_point(Clock::duration(lastReply_.load())); }

 private:
  void Run() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> delay(0, 20000);
    int matched = 0;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t buf[256];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        matched = buf[i] == kGsIC[matched] ? matched + 1 : (buf[i] == kGsIC[0] ? 1 : 0);
        if (matched < 3) continue;
        matched = 0;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        lastReply_ = Clock::now().time_since_epoch().count();
        [[maybe_unused]] ssize_t w = ::write(fd_, kReply, sizeof kReply);
      }
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<Clock::rep> lastReply_{0};
  std::thread thread_;
};

struct Percentiles {
  double median, p99, max;
};

Percentiles Measure(CDev& dev, const StampingPrinter& printer, int samples) {
  std::vector<double> lat;
  std::uint8_t out[32];
  for (int i = 0; i < samples; ++i) {
    const int n = dev.Transact(kGsIC, 3, 1500, kUnderscore, 1, kNul, 1, out, sizeof out);
    const auto done = Clock::now();
    if (n == 8) lat.push_back(Ms(done - printer.LastReply()));
  }
  std::sort(lat.begin(), lat.end());
  if (lat.empty()) return {-1, -1, -1};
  return {lat[lat.size() / 2], lat[std::min(lat.size() - 1, lat.size() * 99 / 100)], lat.back()};
}

// Writes n bytes to fd in 4096-byte pieces, waiting for room with poll.
// Opens dev, measures the exchange latency against printer and prints the
// line labelled label.
void ReportLatency(const char* label, CDev& dev, const StampingPrinter& printer, int samples) {
  if (!dev.Open()) {
    std::printf("latency %s: port did not open\n", label);
    return;
  }
  const Percentiles p = Measure(dev, printer, samples);
  std::printf("latency %s: median %.2f ms, p99 %.2f ms, max %.2f ms (%d exchanges; goal 10 / 11 ms)\n", label, p.median,
              p.p99, p.max, samples);
  dev.Close();
}

void PlainWrite(int fd, const std::vector<std::uint8_t>& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t piece = std::min<std::size_t>(4096, data.size() - done);
    const ssize_t r = ::write(fd, data.data() + done, piece);
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

// Bytes per second of a writer that hands n bytes to the simulator. The
// device buffers only a few kB, so the writer cannot run ahead of the reader
// by more than that; the time is the writer's own. Afterwards the simulator
// is given a moment to take the rest. (The simulator keeps no copy of the
// bytes here, so it reads as fast as it can.)
double Rate(const std::vector<std::uint8_t>& data, const std::function<void()>& writer) {
  const auto start = Clock::now();
  writer();
  const double seconds = Ms(Clock::now() - start) / 1000.0;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return data.size() / seconds;
}

printersim::Options Unrecorded() {
  printersim::Options o;
  o.recordBytes = false;
  return o;
}

// A listening socket on a free loopback port, whose number goes to port.
// receiveBuffer > 0 sets the accepted connections' receive buffer.
int ListenLoopback(int& port, int receiveBuffer = 0) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 4);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return listener;
}

int ConnectLoopback(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

// A pseudo-terminal linked as a COM name: the stand-in printer serves the
// master; a slave is held open so that the master sees no hang-up.
struct LinkedPty {
  explicit LinkedPty(const fs::path& link) : link_(link) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    char name[128] = {};
    ptsname_r(master, name, sizeof name);
    held_ = ::open(name, O_RDWR | O_NOCTTY);
    fs::create_symlink(name, link_);
  }
  ~LinkedPty() {
    ::close(held_);
    ::close(master);
    fs::remove(link_);
  }
  LinkedPty(const LinkedPty&) = delete;
  LinkedPty& operator=(const LinkedPty&) = delete;
  int master = -1;

 private:
  fs::path link_;
  int held_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int samples = smoke ? 10 : (argc > 1 ? std::max(10, std::atoi(argv[1])) : 300);
  const fs::path links = fs::temp_directory_path() / ("velmara-bench-" + std::to_string(getpid()));
  fs::create_directories(links);
  setenv("VELMARA_COM_LINKS", links.c_str(), 1);

  // 1. Latency, pty: the stand-in printer on a pty master, CDev on COM1.
  {
    const LinkedPty pty(links / "com1");
    StampingPrinter printer(pty.master);
    CDev dev;
    dev.m_settings.port = "COM1";
    ReportLatency("pty  ", dev, printer, samples);
  }

  // 1a. Latency, Bluetooth-type port (type 4) on a pty: the same stand-in
  // printer; the port reads 512-byte blocks instead of the waiting count.
  {
    const LinkedPty pty(links / "com4");
    StampingPrinter printer(pty.master);
    CDev dev;
    dev.m_settings.interfaceCode = InterfaceBluetooth;
    dev.m_settings.port = "COM4";
    connectLikeSerial = 0;  // open it as a Bluetooth port, not as a plain serial one
    ReportLatency("bt   ", dev, printer, samples);
  }

  // 1b. Latency, TCP: the stand-in printer behind a loopback listener.
  {
    int port = 0;
    const int listener = ListenLoopback(port);
    std::atomic<int> peer{-1};
    std::thread acceptor([&] { peer = ::accept(listener, nullptr, nullptr); });
    CDev dev;
    dev.m_settings.interfaceCode = InterfaceTcpIp;
    dev.m_settings.port = "NET127.0.0.1";
    dev.m_settings.baud = port;
    const bool open = dev.Open();
    acceptor.join();
    if (open && peer >= 0) {
      const int one = 1;
      ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      StampingPrinter printer(peer);
      const Percentiles p = Measure(dev, printer, samples);
      std::printf("latency tcp  : median %.2f ms, p99 %.2f ms, max %.2f ms (%d exchanges; goal 10 / 11 ms)\n", p.median,
                  p.p99, p.max, samples);
    } else {
      std::printf("latency tcp  : port did not open\n");
    }
    dev.Close();
    if (peer >= 0) ::close(peer);
    ::close(listener);
  }

  // 2. Write throughput to the simulator: CDev against a plain write loop.
  const std::vector<std::uint8_t> data(smoke ? 1 << 20 : 32 << 20, 0x41);
  {
    printersim::Simulator sim(Unrecorded());
    const std::string slave = sim.StartPty();
    fs::create_symlink(slave, links / "com2");
    double plain = 0;
    double dev = 0;
    // Best of six each.
    // The plain loop writes to the same tty while the CDev port is open, so
    // both meet the same device state (the port's read thread waiting on it).
    CDev d;
    d.m_settings.port = "COM2";
    if (d.Open()) {
      const int fd = ::open((links / "com2").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      for (int round = 0; round < (smoke ? 2 : 6); ++round) {
        auto runPlain = [&] { plain = std::max(plain, Rate(data, [&] { PlainWrite(fd, data); })); };
        auto runDev = [&] {
          dev = std::max(dev, Rate(data, [&] { d.Write(data.data(), static_cast<int>(data.size())); }));
        };
        // Alternate which goes first, so that load on the machine meets both.
        if (round % 2 == 0) {
          runPlain();
          runDev();
        } else {
          runDev();
          runPlain();
        }
      }
      ::close(fd);
      d.Close();
    }
    std::printf("write pty    : CDev %.1f MB/s, plain loop %.1f MB/s, ratio %.3f (goal >= 0.95)\n", dev / 1e6,
                plain / 1e6, plain > 0 ? dev / plain : 0);
    fs::remove(links / "com2");
  }
  {
    // The network port paces its writes (10 ms after every full 1000 bytes
    // sent), so a CDev write over TCP is held to about 100 kB/s by design.
    // Both figures are shown: the ratio to a plain loop, and to that pace.
    const std::vector<std::uint8_t> small(smoke ? 16 << 10 : 256 << 10, 0x41);
    printersim::Simulator sim(Unrecorded());
    const int port = sim.StartTcp(0);
    double plain = 0;
    double dev = 0;
    const int fd = ConnectLoopback(port);
    if (fd >= 0) {
      plain = Rate(small, [&] { PlainWrite(fd, small); });
      ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CDev d;
    d.m_settings.interfaceCode = InterfaceTcpIp;
    d.m_settings.port = "NET127.0.0.1";
    d.m_settings.baud = port;
    if (d.Open()) {
      dev = Rate(small, [&] { d.Write(small.data(), static_cast<int>(small.size())); });
      d.Close();
    }
    const double paced = 1000.0 / 0.010;  // bytes per second the pacing allows
    std::printf("write tcp    : CDev %.3f MB/s, plain loop %.1f MB/s, ratio %.4f; ratio to the designed pace %.3f\n",
                dev / 1e6, plain / 1e6, plain > 0 ? dev / plain : 0, dev / paced);
  }

  // 3. CPU time of an open, idle port. The threads the port starts are
  // told apart from the simulator's by the task list before and after the
  // open; their own CPU time (schedstat, in ns) is taken over the window,
  // so the simulator's polling and other load on the machine do not count.
  // The process-wide figure, less the simulator alone, is shown beside it.
  {
    printersim::Simulator sim;
    fs::create_symlink(sim.StartPty(), links / "com3");
    const int tcp = sim.StartTcp(0);
    const int windowMs = smoke ? 1000 : 7000;
    const double base = [&] {
      const double c0 = ProcessCpuMs();
      std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
      return (ProcessCpuMs() - c0) * 1000.0 / windowMs;
    }();
    struct Idle {
      bool open = false;
      double threads = 0;  // ms CPU per second of the port's own threads (median of the slices)
      double wakeups = 0;  // times per second they were switched in
      double process = 0;  // ms CPU per second of the process, less the simulator alone
    };
    // The window is cut into one-second slices and the median slice is
    // shown: a slice in which other work on a shared machine lands on the
    // port's thread (network interrupts are counted to whatever thread
    // runs) does not decide the figure.
    auto idleOf = [&](CDev& dev) {
      Idle r;
      const std::vector<int> before = Tasks();
      r.open = dev.Open();
      std::vector<int> mine;
      for (int t : Tasks()) {
        if (std::find(before.begin(), before.end(), t) == before.end()) mine.push_back(t);
      }
      // Let the open settle (connect-mode query, first line checks).
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      auto cpu = [&] {
        double ms = 0;
        for (int t : mine) ms += TaskCpuMs(t);
        return ms;
      };
      auto switches = [&] {
        long n = 0;
        for (int t : mine) n += TaskSwitches(t);
        return n;
      };
      const double c0 = ProcessCpuMs();
      const long s0 = switches();
      std::vector<double> slices;
      for (int i = 0; i < windowMs / 1000; ++i) {
        const double t0 = cpu();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        slices.push_back(cpu() - t0);
      }
      std::sort(slices.begin(), slices.end());
      r.threads = slices[slices.size() / 2];
      r.wakeups = static_cast<double>(switches() - s0) * 1000.0 / windowMs;
      r.process = (ProcessCpuMs() - c0) * 1000.0 / windowMs - base;
      dev.Close();
      return r;
    };
    auto show = [](const char* what, const Idle& r) {
      std::printf(
          "idle %-7s : %.3f ms CPU/s in the port's threads, %.1f wake-ups/s, %.3f ms/s process less simulator%s "
          "(goal <= 0.5)\n",
          what, r.threads, r.wakeups, r.process, r.open ? "" : " (not open)");
    };
    CDev pty;
    pty.m_settings.port = "COM3";
    show("pty", idleOf(pty));
    CDev bt;
    bt.m_settings.interfaceCode = InterfaceBluetooth;
    bt.m_settings.port = "COM3";
    connectLikeSerial = 0;
    show("bt-pty", idleOf(bt));
    CDev net;
    net.m_settings.interfaceCode = InterfaceTcpIp;
    net.m_settings.port = "NET127.0.0.1";
    net.m_settings.baud = tcp;
    show("tcp", idleOf(net));
    std::printf("idle base    : simulator alone %.3f ms CPU/s\n", base);
    fs::remove(links / "com3");
  }
  // 4. How long Close takes on a TCP port: idle, and after a printer that
  // stopped reading (bytes left unsent) closed its side. Worst of five each.
  {
    double idleWorst = 0;
    double stalledWorst = 0;
    for (int round = 0; round < (smoke ? 1 : 5); ++round) {
      for (const bool stalled : {false, true}) {
        int port = 0;
        const int listener = ListenLoopback(port, 4096);
        std::atomic<int> peer{-1};
        std::thread acceptor([&] { peer = ::accept(listener, nullptr, nullptr); });
        CDev dev;
        dev.m_settings.interfaceCode = InterfaceTcpIp;
        dev.m_settings.port = "NET127.0.0.1";
        dev.m_settings.baud = port;
        const bool open = dev.Open();
        acceptor.join();
        if (open && stalled) {
          const int id = dev.m_portFacade.GetPortId();
          CPortListMng::GetInstance()->SetObject("", id)->SetWriteRetryOption(50, 300);
          const std::vector<std::uint8_t> fill(4 << 20, 0x41);
          CPortListMng::GetInstance()->Write(id, fill.data(), static_cast<int>(fill.size()), 1);
          ::shutdown(peer, SHUT_WR);
          std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the port has seen the FIN
        }
        const auto start = Clock::now();
        dev.Close();
        const double ms = Ms(Clock::now() - start);
        (stalled ? stalledWorst : idleWorst) = std::max(stalled ? stalledWorst : idleWorst, ms);
        if (peer >= 0) ::close(peer);
        ::close(listener);
      }
    }
    std::printf("close tcp    : idle %.2f ms, after a stalled printer's FIN %.2f ms (worst of 5; goal <= 100)\n",
                idleWorst, stalledWorst);
  }
  fs::remove_all(links);
  return 0;
}
