#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/AppFlags.h"
#include "link/CommonUtil.h"
#include "printersim/Simulator.h"
#include "settings/CommonVmsm.h"
#include "settings/VmsmRun.h"
#include "tests/support/PrinterTest.h"

// A simulated printer reached the way the program reaches a real one: over a
// pseudo-terminal named COM7 (through a folder of COM links) or over TCP on
// loopback; the settings store is a private file.
class SimPrinter : public PrinterTest, public ::testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    showStatistics = 0;
    engine_.m_util = &util_;
  }

  // Starts a printer of the given model and points the connection at it.
  void StartPrinter(const std::string& model, const std::string& firmware = "", printersim::Faults faults = {}) {
    printersim::Options options;
    options.model = model;
    options.firmware = firmware;
    options.faults = faults;
    StartWith(options);
  }

  void StartWith(const printersim::Options& options) { StartSimulator(GetParam(), options); }

  // Runs one mode headless, recording every progress count and skipping the
  // pauses (speed is measured elsewhere).
  bool Run(int mode, CVmsmRun& run) {
    steps_.clear();
    run.SetStepCallback([this](int, int count, int) { steps_.push_back(count); });
    return run.Execute(mode);
  }
  bool Run(int mode) {
    CVmsmRun run(engine_);
    const bool ok = Run(mode, run);
    lastMessage_ = run.MessageId();
    lastProgress_ = run.Progress();
    return ok;
  }

  bool LogHas(const std::string& text) const {
    for (const std::string& line : sim_->CommandLog()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string LogText() const {
    std::string all;
    for (const std::string& line : sim_->CommandLog()) all += line + "\n";
    return all;
  }

  // Commands that get no reply are taken by the simulator's thread a little
  // after they were written; waits (bounded) until it logged text.
  bool WaitForLog(const std::string& text, int boundMs = 3000) const {
    for (int waited = 0; waited < boundMs; waited += 5) {
      if (LogHas(text)) return true;
      usleep(5000);
    }
    return LogHas(text);
  }

  // The bytes the simulator received once at least count have come (bounded wait).
  std::vector<std::uint8_t> ReceivedAtLeast(std::size_t count, int boundMs = 3000) const {
    for (int waited = 0; waited < boundMs && sim_->Received().size() < count; waited += 5) usleep(5000);
    return sim_->Received();
  }

  CCommonVmsm engine_;
  std::vector<int> steps_;
  int lastMessage_ = 0;
  int lastProgress_ = 0;
};
