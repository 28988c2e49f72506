#include "printersim/Simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "CommandMatcher.h"
#include "ModelTable.h"
#include "PrinterEngine.h"

namespace printersim {

namespace {

using Clock = std::chrono::steady_clock;

// Answer of a gateway device to the connect-mode query: "_", three
// identifying bytes, a flags byte with the gateway bit 10 (hex), NUL.
const std::vector<std::uint8_t> kGatewayAnswer = {0x5F, 0x48, 0x55, 0x42, 0x10, 0x00};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string PbmName(const NvImage& img) {
  auto alnum = [](std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  if (alnum(img.kc1) && alnum(img.kc2))
    return std::string{static_cast<char>(img.kc1), static_cast<char>(img.kc2)} + ".pbm";
  char buf[32];
  std::snprintf(buf, sizeof buf, "key_%02X%02X.pbm", img.kc1, img.kc2);
  return buf;
}

bool WritePbmFile(const std::string& path, const NvImage& img) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "P4\n" << img.width << " " << img.height << "\n";
  out.write(reinterpret_cast<const char*>(img.raster.data()), static_cast<std::streamsize>(img.raster.size()));
  return static_cast<bool>(out);
}

}  // namespace

// One connection the printer answers on: the pty master or one TCP client.
struct Link {
  int fd = -1;
  bool pty = false;
  std::vector<std::uint8_t> pending;  // bytes not yet taken as command or data
  Clock::time_point lastByte;
  long received = 0;  // bytes counted against closeAfterBytes
  std::uint64_t faultEpoch = 0;
  bool gatewayMode = false;  // the connect-mode query was answered as a gateway
  bool closed = false;
};

struct Simulator::Impl {
  Options options;
  bool firmwareGiven = false;

  // Printer state, faults and the records the tests read.
  mutable std::mutex m;
  mutable std::condition_variable changed;
  PrinterEngine engine;
  Faults faults;
  std::vector<std::string> log;
  std::vector<std::uint8_t> received;
  std::size_t fed = 0;  // received bytes that have been through the parser
  std::vector<std::uint8_t> captured;
  std::uint64_t replies = 0;
  std::uint64_t nullProbes = 0;
  std::int64_t lastReplyNs = 0;
  std::FILE* captureFile = nullptr;
  std::FILE* logFile = nullptr;
  std::set<std::string> pbmWritten;
  std::atomic<std::uint64_t> faultEpoch{0};  // bumped by SetFaults

  // Transports; changed only under `io`. The serving thread holds `io`
  // while it handles bytes, never while it waits in poll.
  mutable std::mutex io;
  Link ptyLink;
  int ptyHeldSlave = -1;  // keeps the slave open so the master never sees a hang-up
  std::string ptyPath;
  std::string comLink;
  int listenFd = -1;
  int tcpPort = -1;
  std::vector<Link> tcpLinks;
  std::uint64_t generation = 0;

  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stop{false};
  bool running = false;

  explicit Impl(Options o);
  ~Impl();

  void EnsureThread();
  void Wake();
  void Serve();
  void ReadLink(Link& link);
  void Feed(Link& link, const std::uint8_t* data, size_t n);
  void Process(Link& link, bool flushPartial);
  void Capture(const std::uint8_t* p, size_t n);
  void Answer(Link& link, const Outcome& outcome);
  bool WriteAll(Link& link, const std::uint8_t* p, size_t n);
  bool SleepBounded(int ms) const;
  void DropLinkLocked(Link& link);
  bool OpenPty();
  void ClosePty();
  void UpdateComLink();
  void WritePbmLocked();
  void AcceptPending();
};

Simulator::Impl::Impl(Options o) : options(std::move(o)) {
  firmwareGiven = !options.firmware.empty();
  ModelDefaults d = DefaultsForModel(options.model);
  engine.model = options.model;
  engine.firmware = firmwareGiven ? options.firmware : d.firmware;
  engine.maker = options.maker;
  engine.state = PrinterState::Factory(d.switch7, d.bluetoothName);
  faults = options.faults;
  if (!options.stateFile.empty()) {
    std::ifstream in(options.stateFile, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      if (!engine.state.FromJson(ss.str()))
        std::fprintf(stderr, "printer-sim: state file %s is not valid; factory state used\n",
                     options.stateFile.c_str());
    }
  }
  if (!options.captureFile.empty()) captureFile = std::fopen(options.captureFile.c_str(), "wb");
  if (!options.commandLogFile.empty()) logFile = std::fopen(options.commandLogFile.c_str(), "w");
}

Simulator::Impl::~Impl() {
  if (captureFile) std::fclose(captureFile);
  if (logFile) std::fclose(logFile);
}

void Simulator::Impl::Wake() {
  if (wake[1] >= 0) {
    std::uint8_t b = 1;
    [[maybe_unused]] ssize_t r = ::write(wake[1], &b, 1);
  }
}

void Simulator::Impl::EnsureThread() {
  if (running) return;
  if (::pipe(wake) == 0) {
    SetNonBlocking(wake[0]);
    SetNonBlocking(wake[1]);
  }
  stop = false;
  running = true;
  thread = std::thread([this] { Serve(); });
}

bool Simulator::Impl::SleepBounded(int ms) const {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!stop) {
    auto now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
  }
  return false;
}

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

void Simulator::Impl::DropLinkLocked(Link& link) {
  if (link.pty) {
    ClosePty();
    OpenPty();
  } else {
    CloseFd(link.fd);
    link.closed = true;
    ++generation;
  }
}

void Simulator::Impl::Capture(const std::uint8_t* p, size_t n) {
  if (n == 0) return;
  std::lock_guard<std::mutex> lock(m);
  if (options.recordBytes) captured.insert(captured.end(), p, p + n);
  if (captureFile) {
    std::fwrite(p, 1, n, captureFile);
    std::fflush(captureFile);
  }
}

bool Simulator::Impl::WriteAll(Link& link, const std::uint8_t* p, size_t n) {
  auto deadline = Clock::now() + std::chrono::milliseconds(2000);
  size_t done = 0;
  while (done < n && !stop && link.fd >= 0) {
    ssize_t r = link.pty ? ::write(link.fd, p + done, n - done) : ::send(link.fd, p + done, n - done, MSG_NOSIGNAL);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= deadline) return false;  // the peer does not read: drop the reply
      pollfd pfd{link.fd, POLLOUT, 0};
      ::poll(&pfd, 1, 20);
      continue;
    }
    return false;
  }
  return done == n;
}

void Simulator::Impl::Answer(Link& link, const Outcome& outcome) {
  Faults f;
  {
    std::lock_guard<std::mutex> lock(m);
    f = faults;
  }
  if (f.silent) return;
  if (outcome.statisticQuery && f.statisticsUnanswered) return;
  std::vector<std::uint8_t> bytes;
  if (outcome.connectModeQuery) {
    if (!f.gateway) return;  // a plain printer does not answer this query
    bytes = kGatewayAnswer;
    link.gatewayMode = true;
  } else {
    if (outcome.reply.empty()) return;
    if (link.gatewayMode && f.gateway && f.gatewayFrames) {
      bytes = Simulator::GatewayPacket(0x00, outcome.reply);
    } else {
      bytes = outcome.reply;
    }
  }
  if (f.strayByteBeforeReply) bytes.insert(bytes.begin(), f.strayByte);
  if (f.replyDelayMs > 0 && !SleepBounded(f.replyDelayMs)) return;
  bool ok = true;
  if (f.splitReplies) {
    for (size_t i = 0; i < bytes.size() && ok; ++i) {
      if (i > 0 && f.splitGapMs > 0 && !SleepBounded(f.splitGapMs)) return;
      ok = WriteAll(link, &bytes[i], 1);
    }
  } else {
    ok = WriteAll(link, bytes.data(), bytes.size());
  }
  {
    std::lock_guard<std::mutex> lock(m);
    ++replies;
    lastReplyNs = NowNs();
  }
  if (!ok && !link.pty) {
    CloseFd(link.fd);
    link.closed = true;
  }
}

void Simulator::Impl::WritePbmLocked() {
  if (options.pbmDir.empty()) return;
  std::set<std::string> now;
  for (const NvImage& img : engine.state.images) {
    std::string name = PbmName(img);
    WritePbmFile(options.pbmDir + "/" + name, img);
    now.insert(name);
  }
  for (const std::string& old : pbmWritten)
    if (!now.count(old)) ::unlink((options.pbmDir + "/" + old).c_str());
  pbmWritten = std::move(now);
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

void Simulator::Impl::Process(Link& link, bool flushPartial) {
  std::vector<std::uint8_t>& buf = link.pending;
  size_t pos = 0;
  while (pos < buf.size() && link.fd >= 0) {
    Match mt = MatchCommand(buf.data() + pos, buf.size() - pos);
    if (mt.status == MatchStatus::Complete) {
      Outcome outcome;
      {
        std::lock_guard<std::mutex> lock(m);
        outcome = engine.Execute(mt.kind, buf.data() + pos, mt.length);
        log.push_back(outcome.logLine);
        if (logFile) {
          std::fprintf(logFile, "%s\n", outcome.logLine.c_str());
          std::fflush(logFile);
        }
        if (outcome.nvChanged) WritePbmLocked();
      }
      changed.notify_all();
      pos += mt.length;
      Answer(link, outcome);
      if (link.pty && link.fd < 0) return;
    } else if (mt.status == MatchStatus::None || flushPartial) {
      // Data up to the next byte that could start a command.
      size_t next = pos + 1;
      while (next < buf.size() && !IsLeadByte(buf[next])) ++next;
      Capture(buf.data() + pos, next - pos);
      pos = next;
      flushPartial = false;
    } else {
      break;
    }
  }
  buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(std::min(pos, buf.size())));
}

void Simulator::Impl::Feed(Link& link, const std::uint8_t* data, size_t n) {
  long limit;
  {
    std::lock_guard<std::mutex> lock(m);
    limit = faults.closeAfterBytes;
  }
  // The limit counts from the start of the link or from the last SetFaults.
  std::uint64_t epoch = faultEpoch.load();
  if (link.faultEpoch != epoch) {
    link.faultEpoch = epoch;
    link.received = 0;
  }
  bool drop = false;
  if (limit >= 0 && link.received + static_cast<long>(n) >= limit) {
    n = static_cast<size_t>(std::max(0L, limit - link.received));
    drop = true;
  }
  link.received += static_cast<long>(n);
  link.lastByte = Clock::now();
  {
    std::lock_guard<std::mutex> lock(m);
    if (options.recordBytes) received.insert(received.end(), data, data + n);
  }
  changed.notify_all();
  link.pending.insert(link.pending.end(), data, data + n);
  Process(link, false);
  {
    std::lock_guard<std::mutex> lock(m);
    fed += n;
  }
  changed.notify_all();
  if (drop && link.fd >= 0) {
    // Replies already written stay readable, as they would over TCP: give
    // the other side a moment to take them before the pty goes away (the
    // kernel moves written bytes to the slave's queue a little later).
    if (link.pty) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; link.pty && i < 30 && !stop; ++i) {
      int queued = 0;
      if (ioctl(ptyHeldSlave, FIONREAD, &queued) != 0 || queued == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DropLinkLocked(link);
  }
}

void Simulator::Impl::ReadLink(Link& link) {
  std::uint8_t buf[65536];
  for (int rounds = 0; rounds < 64 && link.fd >= 0; ++rounds) {
    ssize_t r = link.pty ? ::read(link.fd, buf, sizeof buf) : ::recv(link.fd, buf, sizeof buf, 0);
    if (r == 1 && buf[0] == 0x00 && !link.pty && options.takeNullProbes && link.pending.empty()) {
      // A lone zero byte on a TCP link is the network port's liveness probe.
      std::lock_guard<std::mutex> lock(m);
      ++nullProbes;
      continue;
    }
    if (r > 0) {
      Feed(link, buf, static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (r < 0 && link.pty && errno == EIO) return;  // no slave open at the moment
    if (!link.pty) {                                // orderly close or reset by the peer
      CloseFd(link.fd);
      link.closed = true;
      ++generation;
    }
    return;
  }
}

void Simulator::Impl::Serve() {
  enum : int { kWake = -1, kListen = -2, kPty = -3 };
  while (!stop) {
    std::vector<pollfd> fds;
    std::vector<int> owner;
    std::uint64_t gen;
    int timeout = 200;
    {
      std::lock_guard<std::mutex> lock(io);
      gen = generation;
      fds.push_back({wake[0], POLLIN, 0});
      owner.push_back(kWake);
      if (listenFd >= 0) {
        fds.push_back({listenFd, POLLIN, 0});
        owner.push_back(kListen);
      }
      auto now = Clock::now();
      auto consider = [&](const Link& l) {
        if (l.pending.empty()) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        l.lastByte + std::chrono::milliseconds(options.partialTimeoutMs) - now)
                        .count();
        timeout = std::clamp(static_cast<int>(left) + 1, 0, timeout);
      };
      if (ptyLink.fd >= 0) {
        fds.push_back({ptyLink.fd, POLLIN, 0});
        owner.push_back(kPty);
        consider(ptyLink);
      }
      for (size_t i = 0; i < tcpLinks.size(); ++i) {
        if (tcpLinks[i].fd < 0) continue;
        fds.push_back({tcpLinks[i].fd, POLLIN, 0});
        owner.push_back(static_cast<int>(i));
        consider(tcpLinks[i]);
      }
    }
    int r = ::poll(fds.data(), fds.size(), timeout);
    if (stop) break;
    if (r < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::uint8_t drain[64];
    while (::read(wake[0], drain, sizeof drain) > 0) {
    }
    std::lock_guard<std::mutex> lock(io);
    if (gen == generation && r > 0) {
      for (size_t i = 0; i < fds.size() && gen == generation; ++i) {
        if (fds[i].revents == 0 || owner[i] == kWake) continue;
        if (owner[i] == kListen) {
          AcceptPending();
        } else if (owner[i] == kPty) {
          if (fds[i].revents & (POLLIN | POLLERR)) ReadLink(ptyLink);
          if (fds[i].revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
          ReadLink(tcpLinks[static_cast<size_t>(owner[i])]);
        }
      }
    }
    // Unfinished commands that stayed unfinished too long are data.
    auto now = Clock::now();
    auto flush = [&](Link& l) {
      if (l.fd >= 0 && !l.pending.empty() && now - l.lastByte >= std::chrono::milliseconds(options.partialTimeoutMs)) {
        Process(l, true);
        l.lastByte = now;
      }
    };
    flush(ptyLink);
    for (Link& l : tcpLinks) flush(l);
    size_t before = tcpLinks.size();
    tcpLinks.erase(std::remove_if(tcpLinks.begin(), tcpLinks.end(), [](const Link& l) { return l.fd < 0; }),
                   tcpLinks.end());
    if (tcpLinks.size() != before) ++generation;
  }
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() {
  Stop();
}

std::string Simulator::StartPty() {
  std::lock_guard<std::mutex> lock(impl_->io);
  if (impl_->ptyLink.fd < 0 && !impl_->OpenPty()) return "";
  impl_->EnsureThread();
  impl_->Wake();
  return impl_->ptyPath;
}

int Simulator::StartTcp(int port, const std::string& addr) {
  std::lock_guard<std::mutex> lock(impl_->io);
  if (impl_->listenFd >= 0) return impl_->tcpPort;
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
  impl_->listenFd = fd;
  impl_->tcpPort = ntohs(sa.sin_port);
  ++impl_->generation;
  impl_->EnsureThread();
  impl_->Wake();
  return impl_->tcpPort;
}

void Simulator::Stop() {
  Impl& d = *impl_;
  if (d.running) {
    d.stop = true;
    d.Wake();
    d.thread.join();
    d.running = false;
  }
  std::lock_guard<std::mutex> lock(d.io);
  d.ClosePty();
  CloseFd(d.listenFd);
  d.tcpPort = -1;
  for (Link& l : d.tcpLinks) CloseFd(l.fd);
  d.tcpLinks.clear();
  CloseFd(d.wake[0]);
  CloseFd(d.wake[1]);
  if (!d.comLink.empty()) {
    char target[256];
    ssize_t n = ::readlink(d.comLink.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == d.ptyPath) ::unlink(d.comLink.c_str());
    d.comLink.clear();
  }
  d.ptyPath.clear();
}

std::string Simulator::DropLink() {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.io);
  for (Link& l : d.tcpLinks) {
    CloseFd(l.fd);
    l.closed = true;
  }
  d.tcpLinks.clear();
  ++d.generation;
  std::string path;
  if (d.ptyLink.fd >= 0) {
    d.DropLinkLocked(d.ptyLink);
    path = d.ptyPath;
  }
  d.Wake();
  return path;
}

void Simulator::SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->faults = faults;
  ++impl_->faultEpoch;
}

void Simulator::SetModel(const std::string& model) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->engine.model = model;
  if (!impl_->firmwareGiven) impl_->engine.firmware = DefaultsForModel(model).firmware;
}

void Simulator::SetFirmware(const std::string& firmware) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->firmwareGiven = true;
  impl_->engine.firmware = firmware;
}

void Simulator::SetMaker(const std::string& maker) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->engine.maker = maker;
}

std::vector<std::string> Simulator::CommandLog() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->log;
}

void Simulator::ClearCommandLog() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->log.clear();
}

std::vector<std::uint8_t> Simulator::Captured() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->captured;
}

std::vector<std::uint8_t> Simulator::Received() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->received;
}

void Simulator::ClearReceived() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->received.clear();
  impl_->captured.clear();
  impl_->fed = 0;
}

bool Simulator::SaveState(const std::string& path) const {
  std::string text = StateJson();
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool Simulator::LoadState(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->engine.state.FromJson(ss.str());
}

std::string Simulator::PtyPath() const {
  std::lock_guard<std::mutex> lock(impl_->io);
  return impl_->ptyPath;
}

int Simulator::TcpPort() const {
  std::lock_guard<std::mutex> lock(impl_->io);
  return impl_->tcpPort;
}

std::string Simulator::StateJson() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->engine.state.ToJson();
}

std::vector<std::string> Simulator::NvKeyCodes() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  std::vector<std::string> keys;
  for (const NvImage& img : impl_->engine.state.images)
    keys.push_back(std::string{static_cast<char>(img.kc1), static_cast<char>(img.kc2)});
  return keys;
}

bool Simulator::WritePbm(const std::string& dir) const {
  std::lock_guard<std::mutex> lock(impl_->m);
  bool ok = true;
  for (const NvImage& img : impl_->engine.state.images) ok = WritePbmFile(dir + "/" + PbmName(img), img) && ok;
  return ok;
}

bool Simulator::WaitForCommand(const std::string& text, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->m);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return std::any_of(impl_->log.begin(), impl_->log.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  });
}

bool Simulator::WaitForReceived(std::size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->m);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return impl_->fed >= count; });
}

std::uint64_t Simulator::ReplyCount() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->replies;
}

int Simulator::SendUnsolicited(const std::vector<std::uint8_t>& bytes) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.io);
  d.AcceptPending();
  d.Wake();
  int written = 0;
  if (d.ptyLink.fd >= 0 && d.WriteAll(d.ptyLink, bytes.data(), bytes.size())) ++written;
  for (Link& l : d.tcpLinks)
    if (l.fd >= 0 && d.WriteAll(l, bytes.data(), bytes.size())) ++written;
  return written;
}

std::vector<std::uint8_t> Simulator::GatewayPacket(std::uint8_t device, const std::vector<std::uint8_t>& payload) {
  // The gateway reads the first payload byte of a device-0 packet as its
  // command byte and does not count it in the length.
  size_t counted = payload.size() - (device == 0 && !payload.empty() ? 1 : 0);
  std::vector<std::uint8_t> packet = {0x54,
                                      0x52,
                                      0x56,
                                      device,
                                      static_cast<std::uint8_t>((counted >> 8) & 0xFF),
                                      static_cast<std::uint8_t>(counted & 0xFF)};
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

std::size_t Simulator::ReceivedCount() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->fed;
}

std::uint64_t Simulator::NullProbeCount() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->nullProbes;
}

std::int64_t Simulator::LastReplySteadyNs() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->lastReplyNs;
}

}  // namespace printersim
