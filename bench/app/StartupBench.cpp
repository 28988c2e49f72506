// Start-up of the program: from exec to the main window shown and painted
// (offscreen), in English and with the Japanese pack. The driver starts
// this program again as a child per run, so that every run pays the
// loading of the libraries, and prints the median of each stage and the
// child's peak resident memory.
//   startup_bench [runs, default 10]
//   startup_bench --child [picture.png]   (one start-up; prints its stamps
//                                         and saves the window shown)
// Goal: 150 ms wall and 40 MB resident.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/MirelUtilityApp.h"
#include "app/MirelUtilityDlg.h"
#include "resources/UserPrompt.h"

extern char** environ;

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Stamps of one start-up, in the order they are taken.
std::vector<std::pair<std::string, double>> stamps;

class PaintWatch : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

// The program's own start-up, with the main window shown until its first
// paint instead of run modally.
class TimedApp : public CMirelUtilityApp {
 public:
  QString shot;  // where to save the window shown, if anywhere

 protected:
  int RunMainWindow(CMirelUtilityDlg& dialog) override {
    stamps.emplace_back("pack, store, tools registered", NowMs());
    if (!dialog.Create()) return -1;
    stamps.emplace_back("window made", NowMs());
    PaintWatch watch;
    dialog.installEventFilter(&watch);
    dialog.show();
    const double limit = NowMs() + 5000;
    while (!watch.painted && NowMs() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    stamps.emplace_back(watch.painted ? "shown and painted" : "not painted within 5 s", NowMs());
    if (!shot.isEmpty()) static_cast<void>(dialog.grab().save(shot));
    dialog.EndDialog(IdCancel);
    return IdCancel;
  }
};

// Resident memory by what it maps: each file, the heap, and the other
// anonymous memory together ("[anonymous]"), largest first.
std::vector<std::pair<long, std::string>> ResidentByMapping() {
  std::map<std::string, long> kb;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  std::string name = "[anonymous]";
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      // "start-end perms offset dev inode   path": the path is the sixth field.
      std::size_t at = 0;
      for (int field = 0; field < 5 && at != std::string::npos; ++field) {
        at = line.find(' ', at);
        if (at != std::string::npos) at = line.find_first_not_of(' ', at);
      }
      name = at == std::string::npos ? "[anonymous]" : line.substr(at);
      if (name.rfind("[stack", 0) == 0 || name.rfind("[v", 0) == 0) name = "[anonymous]";
    } else if (line.rfind("Rss:", 0) == 0) {
      kb[name] += std::atol(line.c_str() + 4);
    }
  }
  std::vector<std::pair<long, std::string>> sorted;
  for (const auto& [path, size] : kb) sorted.emplace_back(size, path);
  std::sort(sorted.rbegin(), sorted.rend());
  return sorted;
}

int Child(int argc, char** argv) {
  stamps.emplace_back("main entered", NowMs());
  QApplication application(argc, argv);
  stamps.emplace_back("QApplication made", NowMs());
  TimedApp app;
  if (argc > 2) app.shot = QString::fromLocal8Bit(argv[2]);
  app.InitInstance();
  for (const auto& [stage, ms] : stamps) std::printf("stamp %.3f %s\n", ms, stage.c_str());
  std::printf("pack %d\npeak_kb %ld\n", app.m_packLoaded ? 1 : 0, PeakResidentKb());
  for (const auto& [kb, path] : ResidentByMapping()) std::printf("rss_kb %ld %s\n", kb, path.c_str());
  return 0;
}

struct Run {
  std::vector<std::pair<std::string, double>> stages;  // stage, ms since exec
  bool pack = false;
  double peakMb = 0;
  std::vector<std::pair<long, std::string>> resident;  // kB, mapping; largest first
};

bool StartOnce(const char* self, const char* lang, Run& run) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  setenv("LANG", lang, 1);
  char child[] = "--child";
  char* args[] = {const_cast<char*>(self), child, nullptr};
  pid_t pid = 0;
  const double start = NowMs();
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.rfind("stamp ", 0) == 0) {
      const std::size_t space = line.find(' ', 6);
      run.stages.emplace_back(line.substr(space + 1), std::atof(line.c_str() + 6) - start);
    } else if (line.rfind("pack ", 0) == 0) {
      run.pack = line[5] == '1';
    } else if (line.rfind("peak_kb ", 0) == 0) {
      run.peakMb = std::atof(line.c_str() + 8) / 1024.0;
    } else if (line.rfind("rss_kb ", 0) == 0) {
      const std::size_t space = line.find(' ', 7);
      if (space != std::string::npos) run.resident.emplace_back(std::atol(line.c_str() + 7), line.substr(space + 1));
    }
  }
  return !run.stages.empty();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Driver(const char* self, int runs) {
  // A private settings store, so that no start-up message waits for a click.
  char folder[] = "/tmp/velmara-startup-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("VELMARA_REGISTRY", (std::string(folder) + "/registry.db").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::printf("start-up, exec to the main window shown (offscreen; median of %d runs; goal 150 ms, 40 MB)\n", runs);
  int failed = 0;
  for (const auto& [label, lang] : {std::pair{"English", "C"}, std::pair{"Japanese pack", "ja_JP.UTF-8"}}) {
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
      Run run;
      if (StartOnce(self, lang, run)) all.push_back(run);
    }
    if (all.empty()) {
      std::printf("%-14s: the program did not start\n", label);
      ++failed;
      continue;
    }
    std::vector<double> peaks;
    bool pack = true;
    for (const Run& r : all) {
      peaks.push_back(r.peakMb);
      pack = pack && r.pack;
    }
    std::vector<double> total;
    for (const Run& r : all) total.push_back(r.stages.back().second);
    std::printf("%-14s: %7.1f ms wall, peak %5.1f MB resident, pack loaded: %s\n", label, Median(total), Median(peaks),
                pack ? "yes" : "no");
    // Where the time goes: each stage's median share, from the stage before.
    const Run& first = all.front();
    for (std::size_t s = 0; s < first.stages.size(); ++s) {
      std::vector<double> part;
      for (const Run& r : all) {
        if (r.stages.size() != first.stages.size()) continue;
        part.push_back(r.stages[s].second - (s == 0 ? 0.0 : r.stages[s - 1].second));
      }
      std::printf("  %-34s %7.1f ms\n", (s == 0 ? "exec, libraries loaded" : first.stages[s].first.c_str()),
                  Median(part));
    }
    // Where the memory goes, in the last run at the window shown: the
    // largest resident mappings.
    const Run& last = all.back();
    for (std::size_t i = 0; i < last.resident.size() && i < 8; ++i) {
      const std::string& path = last.resident[i].second;
      std::printf("  %5.1f MB %s\n", static_cast<double>(last.resident[i].first) / 1024.0,
                  path.substr(path.size() > 60 ? path.size() - 60 : 0).c_str());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return 1;
  return Driver(self.c_str(), runs);
}
