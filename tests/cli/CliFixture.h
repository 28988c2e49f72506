/*
 * Shared by the command-line tests. RunCli runs the built tool as a child process and returns its
 * exit code together with its merged output. Small file and string helpers prepare profiles and
 * inspect the results. CliTest starts simulated printers reachable either through a
 * pseudo-terminal linked as a COM name or through loopback TCP, depending on the test parameter. A
 * test calls StartPrinter for each printer, passes the options it returns to RunCli, and then
 * reads the simulator's command log. TearDown stops every simulator the test started.
 */
#pragma once
// velmara-cli run as a program, and the simulated printers it talks to:
// what the command-line tests share.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "printersim/Simulator.h"
#include "tests/support/SimAttach.h"
#include "tests/support/TestEnv.h"

struct Ran {
  int code = -1;
  std::string out;  // standard output and standard error together
};

inline Ran RunCli(const std::vector<std::string>& args) {
  const platform::ChildResult r = platform::RunProgramCaptured(VELMARA_CLI, args, true);
  // -99 marks a program that never started, which keeps it apart from the tool's own exit codes 0
  // to 5.
  return {r.started ? r.exitCode : -99, r.output};
}

// Takes the first list by value and appends the second to it, so printer options can be put in
// front of a subcommand's arguments.
inline std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A file that cannot be opened yields an empty string rather than a failure.
inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream all;
  all << file.rdbuf();
  return all.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next RunCli reads it.
  std::ofstream(path) << text;
}

// Only the first occurrence is replaced. Text that is not found is reported as a non-fatal
// failure, and the input is returned unchanged.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Matches a substring anywhere in any logged line, so short markers such as " enter" match inside
// longer commands.
inline bool LogHas(const printersim::Simulator& sim, const std::string& text) {
  for (const std::string& line : sim.CommandLog()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// velmara-cli against simulated printers, each reached over the transport
// under test: a pseudo-terminal as COMn, or loopback TCP.
class CliTest : public ::testing::TestWithParam<Transport> {
 protected:
  void TearDown() override {
    // Stopping each simulator releases its pty or port before the next parameterised run.
    for (auto& sim : sims_) sim->Stop();
  }

  // Starts a printer and returns the options that name it.
  std::vector<std::string> StartPrinter(const std::string& model = "MX-Elm") {
    printersim::Options options;
    options.model = model;
    sims_.push_back(std::make_unique<printersim::Simulator>(options));
    printersim::Simulator& sim = *sims_.back();
    if (GetParam() == Transport::Pty) {
      // The first printer becomes COM7, the second COM8, and so on; tests that expect "COM7" rely
      // on this.
      const int number = 6 + static_cast<int>(sims_.size());
      env_.Link(number, sim.StartPty());
      return {"--port", "COM" + std::to_string(number)};
    }
    // StartTcp(0) returns the port actually listened on, and that port is what the option then
    // names.
    return {"--tcp", "127.0.0.1:" + std::to_string(sim.StartTcp(0))};
  }

  std::string Path(const std::string& name) const { return (env_.Dir() / name).string(); }

  // Declared before sims_, so it is destroyed after the simulators that use its links.
  TestEnv env_{"cli"};
  std::vector<std::unique_ptr<printersim::Simulator>> sims_;
};

inline std::string Fixture(const char* name) {
  return std::string(VELMARA_SOURCE_DIR) + "/tests/nvimage/fixtures/" + name;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline keeps a last line that has no newline and adds no empty entry after a final newline.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
