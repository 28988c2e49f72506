#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "classic/ClassicUtil.h"
#include "printersim/Simulator.h"
#include "tests/support/SimAttach.h"
#include "tests/support/TestEnv.h"

// A simulated printer reached by the older build's connection: a pty named
// COM7 through the test's COM links, or loopback TCP. The connection is
// closed and the simulator stopped at the end.
class ClassicSim : public ::testing::TestWithParam<Transport> {
 protected:
  void TearDown() override {
    util_.Dev().Close();
    if (sim_) sim_->Stop();
  }

  void Start(printersim::Options options = {}) {
    sim_ = std::make_unique<printersim::Simulator>(options);
    ASSERT_TRUE(AttachToSimulator(*sim_, GetParam(), env_, util_.m_pendingSettings));
    util_.ApplySettings();
  }

  // The bytes the simulator received once at least count have come (bounded wait).
  std::vector<std::uint8_t> ReceivedAtLeast(std::size_t count) const {
    sim_->WaitForReceived(count, 5000);
    return sim_->Received();
  }

  TestEnv env_{"classic"};
  std::unique_ptr<printersim::Simulator> sim_;
  CClassicUtil util_;
};

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

inline void AppendText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
