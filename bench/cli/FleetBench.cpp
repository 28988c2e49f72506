// velmara-cli sets a fleet of simulated TCP printers from one profile with
// 8 workers; its wall time is set against one printer's time times the
// fleet's size (the goal: at most 0.2 of it).
//   cli_fleet_bench [--smoke] [printers]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "printersim/Simulator.h"

namespace {

// Wall time of one velmara-cli run in milliseconds, process start included; exitCode becomes -1
// when the program could not be started, so a failed launch never reads as success.
double RunMs(const std::vector<std::string>& args, int& exitCode) {
  const auto start = std::chrono::steady_clock::now();
  const platform::ChildResult r = platform::RunProgramCaptured(VELMARA_CLI, args);
  exitCode = r.started ? r.exitCode : -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int printers = 50;
  // The last argument wins, so "10 --smoke" runs 5 printers.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      printers = 5;
    } else {
      printers = std::atoi(argv[i]);
    }
  }
  // atoi gives 0 for a non-number, so such a count also ends here with exit code 2.
  if (printers < 1) return 2;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velmara-fleet-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A private settings store for the runs.
  setenv("VELMARA_REGISTRY", (dir / "registry.db").c_str(), 1);
  const std::string profile = (dir / "shop.json").string();
  std::ofstream(profile) << R"({"format": "velmara-settings", "version": 1, "model": "MX-Elm",
    "settings": {"density": "120%", "powerOffMinutes": 30, "codePage": "PC850 - Multilingual"}})";

  std::vector<std::unique_ptr<printersim::Simulator>> sims;
  std::vector<std::string> fleet;
  for (int i = 0; i < printers; ++i) {
    sims.push_back(std::make_unique<printersim::Simulator>());
    // StartTcp(0) lets the system choose a free port; each printer adds the pair "--tcp" and its
    // address, so fleet[0] and fleet[1] alone name the first printer.
    fleet.insert(fleet.end(), {"--tcp", "127.0.0.1:" + std::to_string(sims.back()->StartTcp(0))});
  }
  int code = 0;
  // The baseline writes the same profile to that first printer alone, without -j.
  const double oneMs = RunMs({fleet[0], fleet[1], "settings", "write", profile}, code);
  if (code != 0) {
    std::fprintf(stderr, "one printer: exit %d\n", code);
    return 1;
  }
  std::vector<std::string> args = fleet;
  args.insert(args.end(), {"-j", "8", "settings", "write", profile});
  const double fleetMs = RunMs(args, code);
  int set = 0;
  for (const auto& sim : sims) {
    // The break counts a printer once, though the first one is written twice, by the baseline and
    // by the fleet run.
    for (const std::string& line : sim->CommandLog()) {
      if (line.find("write sw=1 ") != std::string::npos) {
        ++set;
        break;
      }
    }
  }
  for (auto& sim : sims) sim->Stop();
  std::filesystem::remove_all(dir);
  std::printf("one printer      %8.0f ms\n", oneMs);
  std::printf("fleet %3d x8     %8.0f ms  exit %d, printers set %d of %d\n", printers, fleetMs, code, set, printers);
  // For example, 50 printers, 200 ms for one and 1500 ms for the fleet give 1500 / (200 x 50) =
  // 0.15, within the goal.
  std::printf("fleet ratio      %8.3f  (fleet time / one printer x %d; goal <= 0.2)\n", fleetMs / (oneMs * printers),
              printers);
  // The exit code checks only the fleet's exit and that every printer was set; the ratio is
  // printed but not checked.
  return code == 0 && set == printers ? 0 : 1;
}
