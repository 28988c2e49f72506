// velmara-printer-sim: a virtual Trovane printer on a pseudo-terminal and/or
// a loopback TCP port, for trying the tools without hardware.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printersim/Simulator.h"

namespace {

// Prints to stderr. Bad or missing values print it and return 2; --help prints it and returns 0.
void Usage() {
  std::fprintf(stderr,
               "usage: velmara-printer-sim [--pty] [--tcp PORT] [--addr A] [--model NAME]\n"
               "         [--firmware TEXT] [--maker TEXT] [--state FILE.json] [--capture FILE]\n"
               "         [--log FILE] [--pbm-dir DIR] [--link DIR:N] [--silent] [--delay MS]\n"
               "         [--split] [--stray HEX] [--close-after N] [--gateway] [--no-statistics]\n"
               "         [--no-next-block] [--stuck-switch N]\n"
               "Without --pty and --tcp both are started (TCP on a free port).\n"
               "SIGUSR1 drops the current links (a new pty is opened); SIGUSR2 saves the state\n"
               "(--state, --pbm-dir) at once; SIGINT/SIGTERM end.\n");
}

// Accepts only a whole decimal number inside [lo, hi]; empty text, trailing characters or overflow
// (errno set by strtol) fail and leave out unchanged. For example, "80x" fails because end stops
// at 'x', and "70000" fails against a high bound of 65535.
bool ParseInt(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The state file and the NV images, where the options name them; false
// (with the message printed) when the state could not be written.
bool SaveFiles(const printersim::Simulator& sim, const printersim::Options& opt) {
  // A failed state save returns at once, so the PBM export below is skipped in that case.
  if (!opt.stateFile.empty() && !sim.SaveState(opt.stateFile)) {
    std::fprintf(stderr, "printer-sim: cannot save state to %s\n", opt.stateFile.c_str());
    return false;
  }
  // WritePbm's result is not checked; only the state file decides the return value.
  if (!opt.pbmDir.empty()) sim.WritePbm(opt.pbmDir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  printersim::Options opt;
  bool wantPty = false;
  // -1 means no TCP was asked for; 0 asks the kernel for a free port.
  long tcpPort = -1;
  std::string addr = "127.0.0.1";

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as this option's value and advances i past it; a missing value ends
    // the process with status 2.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "printer-sim: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    long n = 0;
    if (a == "--pty") {
      wantPty = true;
    } else if (a == "--tcp") {
      if (!ParseInt(value("--tcp"), 0, 65535, tcpPort)) return Usage(), 2;
    } else if (a == "--addr") {
      addr = value("--addr");
    } else if (a == "--model") {
      opt.model = value("--model");
    } else if (a == "--firmware") {
      opt.firmware = value("--firmware");
    } else if (a == "--maker") {
      opt.maker = value("--maker");
    } else if (a == "--state") {
      opt.stateFile = value("--state");
    } else if (a == "--capture") {
      opt.captureFile = value("--capture");
    } else if (a == "--log") {
      opt.commandLogFile = value("--log");
    } else if (a == "--pbm-dir") {
      opt.pbmDir = value("--pbm-dir");
    } else if (a == "--link") {
      std::string v = value("--link");
      // rfind splits at the last colon, so the directory part may itself hold colons. "links:3"
      // gives the directory "links" and the number 3. A leading colon (empty directory) is
      // rejected, and a COM link implies the pty.
      size_t colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0 || !ParseInt(v.c_str() + colon + 1, 1, 255, n)) return Usage(), 2;
      opt.comLinkDir = v.substr(0, colon);
      opt.comLinkNumber = static_cast<int>(n);
      wantPty = true;
    } else if (a == "--silent") {
      opt.faults.silent = true;
    } else if (a == "--delay") {
      if (!ParseInt(value("--delay"), 0, 600000, n)) return Usage(), 2;
      opt.faults.replyDelayMs = static_cast<int>(n);
    } else if (a == "--split") {
      opt.faults.splitReplies = true;
    } else if (a == "--stray") {
      char* end = nullptr;
      const char* v = value("--stray");
      // Base 16, so "1B" gives 27; anything above 0xFF or with trailing text is rejected.
      unsigned long b = std::strtoul(v, &end, 16);
      if (end == v || *end != '\0' || b > 0xFF) return Usage(), 2;
      opt.faults.strayByteBeforeReply = true;
      opt.faults.strayByte = static_cast<std::uint8_t>(b);
    } else if (a == "--close-after") {
      if (!ParseInt(value("--close-after"), 0, 0x7FFFFFFF, n)) return Usage(), 2;
      opt.faults.closeAfterBytes = n;
    } else if (a == "--gateway") {
      opt.faults.gateway = true;
    } else if (a == "--no-statistics") {
      opt.faults.statisticsUnanswered = true;
    } else if (a == "--no-next-block") {
      opt.faults.nextKeyBlockIgnored = true;
    } else if (a == "--stuck-switch") {
      if (!ParseInt(value("--stuck-switch"), 0, 255, n)) return Usage(), 2;
      opt.faults.stuckSwitch = static_cast<int>(n);
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else {
      std::fprintf(stderr, "printer-sim: unknown argument %s\n", a.c_str());
      Usage();
      return 2;
    }
  }
  // With neither transport named, both are started, and TCP uses port 0 so the kernel picks a free
  // one.
  if (!wantPty && tcpPort < 0) {
    wantPty = true;
    tcpPort = 0;
  }

  // The signals are taken synchronously by this thread only.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  // The mask is set before the Simulator exists, so threads it starts later inherit it and only
  // sigwait below takes these signals. SIGPIPE is ignored so a write to a closed peer returns an
  // error instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  printersim::Simulator sim(opt);
  if (wantPty) {
    std::string path = sim.StartPty();
    // An empty path is the only failure sign StartPty gives here.
    if (path.empty()) {
      std::fprintf(stderr, "printer-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
      return 1;
    }
    std::printf("pty %s\n", path.c_str());
    if (!opt.comLinkDir.empty()) std::printf("link %s/com%d\n", opt.comLinkDir.c_str(), opt.comLinkNumber);
  }
  if (tcpPort >= 0) {
    int port = sim.StartTcp(static_cast<int>(tcpPort), addr);
    if (port < 0) {
      std::fprintf(stderr, "printer-sim: cannot listen on %s:%ld: %s\n", addr.c_str(), tcpPort, std::strerror(errno));
      return 1;
    }
    std::printf("tcp %s:%d\n", addr.c_str(), port);
  }
  // Flushed so a parent reading the "pty"/"tcp" lines through a pipe gets them at once.
  std::fflush(stdout);

  for (;;) {
    int sig = 0;
    // A failed sigwait is retried rather than taken as a request to end.
    if (sigwait(&set, &sig) != 0) continue;
    if (sig == SIGUSR1) {
      // The new pty path is printed when there is one, since the old path no longer answers.
      std::string path = sim.DropLink();
      if (!path.empty()) std::printf("pty %s\n", path.c_str());
      std::fflush(stdout);
      continue;
    }
    if (sig == SIGUSR2) {
      // Whoever checks the state while the printer serves on; "saved" says it is on disk.
      const bool saved = SaveFiles(sim, opt);
      std::printf(saved ? "saved\n" : "not saved\n");
      std::fflush(stdout);
      continue;
    }
    // Only SIGINT and SIGTERM reach this line; they end the loop.
    break;
  }
  // Stopping first means the final save sees a state that no longer changes; the exit status is 1
  // when the state file could not be written.
  sim.Stop();
  return SaveFiles(sim, opt) ? 0 : 1;
}
