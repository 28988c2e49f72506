#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "link/CommonUtil.h"
#include "printersim/Simulator.h"
#include "tests/support/SimAttach.h"
#include "tests/support/TestEnv.h"

// The fixture the printer service tests build on: a private folder, settings
// store and COM link folder (env_), the identification service with its
// connection (util_), and, once StartSimulator ran, a simulated printer
// attached to it. At the end the connection is closed, the simulator stopped
// and the environment removed, in that order.
class PrinterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    util_.Dev().Close();
    if (sim_) sim_->Stop();
    sim_.reset();
  }

  // Starts a simulated printer on the transport (replacing one already
  // running) and applies util_'s pending settings that now point at it.
  void StartSimulator(Transport transport, const printersim::Options& options) {
    if (sim_) sim_->Stop();
    sim_ = std::make_unique<printersim::Simulator>(options);
    ASSERT_TRUE(AttachToSimulator(*sim_, transport, env_, util_.m_pendingSettings));
    util_.ApplySettings();
  }

  TestEnv env_{"printer"};
  std::unique_ptr<printersim::Simulator> sim_;
  CCommonUtil util_;
};
