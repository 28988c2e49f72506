// The printer runs against the printer simulator, over a pseudo-terminal
// (as COM7) and over loopback TCP, each beside the sum of the pauses its
// design prescribes:
//  - the settings read, write and factory runs, as the settings progress
//    window drives them (each progress step sleeps its pause);
//  - reading the NV key codes from a closed connection (the NV tool's
//    launch) and downloading three pictures over the open connection, as the
//    NV progress window drives them (the state delays slept between steps).
// The time that is not a pause is the work between two pauses: exchanges,
// writes, opening and closing; each such step is named by the commands the
// printer logged during it.
// Usage: runs_bench            (every run once, with its pauses)
//        runs_bench --smoke    (the runs without their pauses, on small
//                               pictures: shows that the benchmark runs;
//                               figures mean nothing)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Registry.h"
#include "link/AppFlags.h"
#include "link/CommonUtil.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvRun.h"
#include "platform/Clock.h"
#include "printersim/Simulator.h"
#include "settings/CommonVmsm.h"
#include "settings/VmsmRun.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool smoke = false;

// The pauses the design prescribes, added up by hand from the runs' step
// lists (MX-Elm: serial interface, firmware class 160902, statistics read).
// Progress steps are 2 ms unless said otherwise; the count stops at 100.
// Opening a serial port settles 50 ms; opening a TCP connection waits
// 100 ms after the connect and 200 ms before the first use.
constexpr double kSerialOpenMs = 50;
constexpr double kTcpOpenMs = 100 + 200;
// Read: 100 counts (5 + 5 + 5 + 4 x 5 switches + 4 + 4 x 4 serial + 4 x 3
// tracks + 4 radio + 4 x 4 Bluetooth + 4 x 6 statistics, cut at 100).
constexpr double kReadPausesMs = 100 * 2;
// Write: 69 counts, 500 ms after the tear-off position, 20 x 200 ms after
// the Bluetooth values.
constexpr double kWritePausesMs = 69 * 2 + 500 + 20 * 200;
// Factory: 5 counts, then 50 ms steps up to the count of 100 (95 of them).
constexpr double kFactoryPausesMs = 5 * 2 + 95 * 50;
// Key codes from a closed connection: 15 counts to connect, 100 ms, 20
// counts, 100 ms, 65 counts to finish.
constexpr double kNvKeysPausesMs = 100 * 2 + 100 + 100;
// Download over the open connection: 10 counts to confirm the printer,
// 100 ms, 5 counts, 100 ms, the records' counts with 1000 ms after each
// record, 5 counts of 500 ms, 100 ms, the finish up to 100 counts: 95 counts
// of 2 ms in all. Over TCP each write also sleeps 10 ms for every full 1000
// bytes (the records go in 4096-byte writes): added per run.
constexpr double kNvDownloadPausesMs = 95 * 2 + 5 * 500 + 100 + 100 + 3 * 1000 + 100;

// What a run did: each pause and each piece of work between two pauses.
class Timeline {
 public:
  explicit Timeline(const printersim::Simulator& sim) : sim_(sim) {}

  void Start() {
    seen_ = sim_.CommandLog().size();
    last_ = Clock::now();
    start_ = last_;
  }
  // A pause of ms: the work before it ends here. Its commands are named once
  // the pause is over (a command without a reply is logged by the printer a
  // little after it was written).
  void Pause(int ms) {
    const auto now = Clock::now();
    const double work = Ms(now - last_);
    if (!smoke) platform::SleepMs(ms);
    const std::vector<std::string> log = sim_.CommandLog();
    std::string names;
    for (std::size_t i = seen_; i < log.size(); ++i) names += (names.empty() ? "" : "; ") + log[i];
    seen_ = log.size();
    AddWork(work, names);
    last_ = Clock::now();
    pausedMs_ += Ms(last_ - now);
    prescribedByCode_ += ms;
    ++pauses_;
  }
  void Stop() {
    const auto now = Clock::now();
    const double work = Ms(now - last_);
    platform::SleepMs(20);  // a write at the end is logged a little later
    const std::vector<std::string> log = sim_.CommandLog();
    std::string names;
    for (std::size_t i = seen_; i < log.size(); ++i) names += (names.empty() ? "" : "; ") + log[i];
    AddWork(work, names);
    totalMs_ = Ms(now - start_);
  }

  // Prints the run's line, and where its time went.
  void Report(const char* name, const char* transport, double prescribedMs, bool ok) const {
    double workMs = 0;
    for (const Work& w : work_) workMs += w.ms;
    std::printf("%-12s %-3s  total %8.1f ms   prescribed pauses %7.1f ms   ratio %6.3f (goal <= 1.1)%s\n", name,
                transport, totalMs_, prescribedMs, prescribedMs > 0 ? totalMs_ / prescribedMs : 0.0,
                ok ? "" : "   RUN FAILED");
    std::printf("    the steps' pauses %.1f ms, slept %.1f ms (%d pauses, %.1f ms over); work %.1f ms in %zu steps\n",
                prescribedByCode_, pausedMs_, pauses_, pausedMs_ - (smoke ? 0 : prescribedByCode_), workMs,
                work_.size());
    std::vector<Work> largest = work_;
    std::stable_sort(largest.begin(), largest.end(), [](const Work& a, const Work& b) { return a.ms > b.ms; });
    double shown = 0;
    for (std::size_t i = 0; i < largest.size() && i < 6 && largest[i].ms >= 0.05; ++i) {
      std::string what = largest[i].names.empty() ? "(no command)" : largest[i].names;
      if (what.size() > 90) what = what.substr(0, 87) + "...";
      std::printf("    %7.2f ms  %s\n", largest[i].ms, what.c_str());
      shown += largest[i].ms;
    }
    if (workMs - shown >= 0.05) std::printf("    %7.2f ms  the other steps\n", workMs - shown);
  }

 private:
  struct Work {
    double ms;
    std::string names;
  };
  void AddWork(double ms, const std::string& names) {
    if (ms < 0.005 && names.empty()) return;
    work_.push_back({ms, names});
  }

  const printersim::Simulator& sim_;
  std::size_t seen_ = 0;
  Clock::time_point start_, last_;
  std::vector<Work> work_;
  double pausedMs_ = 0;
  double prescribedByCode_ = 0;
  double totalMs_ = 0;
  int pauses_ = 0;
};

// A gray picture with soft shapes, so that dithering gives a mixed raster.
void WritePicture(const fs::path& path, int w, int h) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << w << " " << h << "\n255\n";
  std::vector<char> row(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      row[x] = static_cast<char>((x * 255 / w + y * 97 / h + ((x / 16 + y / 16) % 2) * 40) % 256);
    out.write(row.data(), w);
  }
}

int RunVmsm(CCommonVmsm& engine, const printersim::Simulator& sim, int mode, const char* name, const char* transport,
            double prescribedMs) {
  Timeline timeline(sim);
  CVmsmRun run(engine);
  run.SetStepCallback([&](int, int, int pauseMs) { timeline.Pause(pauseMs); });
  timeline.Start();
  const bool ok = run.Execute(mode);
  timeline.Stop();
  timeline.Report(name, transport, prescribedMs, ok);
  return ok ? 0 : 1;
}

int RunNv(CCommonNv& nv, const printersim::Simulator& sim, int operation, const char* name, const char* transport,
          double prescribedMs) {
  Timeline timeline(sim);
  CNvRun run(nv, operation);
  run.SetStepCallback([&](int, int pauseMs) { timeline.Pause(pauseMs); });
  timeline.Start();
  int state = NvRunConnect;
  while (state != NvRunEnded) {
    const CNvRun::Next next = run.Step(state);
    if (next.state != NvRunEnded) timeline.Pause(next.delayMs);
    state = next.state;
  }
  timeline.Stop();
  timeline.Report(name, transport, prescribedMs, run.Succeeded());
  return run.Succeeded() ? 0 : 1;
}

// The pauses a TCP write of the records makes: 10 ms for every full 1000
// bytes of each 4096-byte write.
double TcpWritePausesMs(const CCommonNv& nv) {
  double ms = 0;
  for (const auto& item : nv.m_downloadItems) {
    for (int sent = 0; sent < item->size; sent += 4096) ms += 10.0 * (std::min(4096, item->size - sent) / 1000);
  }
  return ms;
}

int RunAll(bool tcp, const fs::path& dir, const std::vector<fs::path>& pictures) {
  const char* transport = tcp ? "tcp" : "pty";
  printersim::Simulator sim;
  CCommonUtil util;
  if (tcp) {
    const int port = sim.StartTcp(0);
    if (port <= 0) return 1;
    util.m_pendingSettings.port = "NET127.0.0.1";
    util.m_pendingSettings.baud = port;
    util.m_pendingSettings.interfaceCode = InterfaceTcpIp;
  } else {
    const std::string slave = sim.StartPty();
    if (slave.empty()) return 1;
    const fs::path link = dir / "com" / "com7";
    fs::remove(link);
    fs::create_symlink(slave, link);
    util.m_pendingSettings.port = "COM7";
    util.m_pendingSettings.baud = 115200;
    util.m_pendingSettings.interfaceCode = InterfaceSerial;
  }
  util.ApplySettings();
  const double openMs = tcp ? kTcpOpenMs : kSerialOpenMs;
  int failed = 0;

  // One use of the settings tool, then the factory state (the write run
  // closes the connection after the Bluetooth values, the factory run
  // opens it again).
  CCommonVmsm engine;
  engine.m_util = &util;
  // The main window loads the record before each use of the tool; this also
  // opens the settings store, which the program has open from its start.
  engine.LoadSettings(kVelmaraKey);
  failed += RunVmsm(engine, sim, VmsmRunRead, "read", transport, openMs + kReadPausesMs);
  failed += RunVmsm(engine, sim, VmsmRunWrite, "write", transport, kWritePausesMs);
  std::printf("    (the 500 ms pause after the tear-off write is the engine's own: it counts as work above)\n");
  failed += RunVmsm(engine, sim, VmsmRunFactory, "factory", transport, openMs + kFactoryPausesMs);

  // The NV tool: its launch reads the key codes (opening the connection),
  // then three pictures are converted and downloaded.
  CCommonNv nv;
  nv.SetCommonUtil(&util);
  failed += RunNv(nv, sim, NvRunReadKeyCodes, "nv-keys", transport, openMs + kNvKeysPausesMs);
  const auto t0 = Clock::now();
  const char* keys[] = {"10", "11", "12"};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    auto entry = nv.CreateImageEntry(static_cast<int>(i) + 1, XStringA(pictures[i].string().c_str()), 50);
    if (!entry || nv.PrepareDownloadItem(*entry, XStringA(keys[i])) != ResultDone) ++failed;
  }
  int bytes = 0;
  for (const auto& item : nv.m_downloadItems) bytes += item->size;
  std::printf("nv-prepare   %-3s  %zu pictures converted in %.1f ms, %d bytes to send\n", transport,
              nv.m_downloadItems.size(), Ms(Clock::now() - t0), bytes);
  nv.m_printerConfirmed = false;
  const double writeMs = tcp ? TcpWritePausesMs(nv) : 0;
  failed += RunNv(nv, sim, NvRunDownload, "nv-download", transport, kNvDownloadPausesMs + writeMs);
  if (sim.WaitForCommand("key=12", 3000)) {
    std::printf("    stored on the printer:");
    for (const std::string& k : sim.NvKeyCodes()) std::printf(" %s", k.c_str());
    std::printf("\n");
  } else {
    ++failed;
  }
  util.Dev().Close();
  sim.Stop();
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  char pattern[] = "/tmp/runs-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  fs::create_directories(dir / "com");
  // A private settings store and folder of COM links, found by the program
  // through the environment.
  setenv("VELMARA_REGISTRY", (dir / "registry.db").c_str(), 1);
  setenv("VELMARA_COM_LINKS", (dir / "com").c_str(), 1);
  showStatistics = 1;

  // Three pictures of the printer's full width and less.
  const int scale = smoke ? 4 : 1;
  const std::vector<fs::path> pictures = {dir / "a.pgm", dir / "b.pgm", dir / "c.pgm"};
  WritePicture(pictures[0], 832 / scale, 600 / scale);
  WritePicture(pictures[1], 640 / scale, 400 / scale);
  WritePicture(pictures[2], 400 / scale, 300 / scale);

  std::printf("runs against the printer simulator (MX-Elm)%s\n", smoke ? ", smoke: pauses skipped" : "");
  int failed = 0;
  for (const bool tcp : {false, true}) failed += RunAll(tcp, dir, pictures);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (failed > 0) std::fprintf(stderr, "%d runs failed\n", failed);
  return failed > 0 ? 1 : 0;
}
