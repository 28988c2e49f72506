#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "printersim/Simulator.h"
#include "tests/simulator/RawClient.h"

namespace simtest {

// A simulator on a loopback port with one raw client connected to it.
class SimOverTcp : public ::testing::Test {
 protected:
  void Start(printersim::Options opt = {}) {
    sim = std::make_unique<printersim::Simulator>(std::move(opt));
    int port = sim->StartTcp(0);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(client.ConnectTcp(port));
  }
  void SetUp() override { Start(); }

  std::unique_ptr<printersim::Simulator> sim;
  RawClient client;
};

inline Bytes GsE(std::initializer_list<int> body) {
  Bytes b = B({0x1D, 0x28, 0x45, static_cast<int>(body.size() & 0xFF), static_cast<int>(body.size() >> 8)});
  for (int x : body) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

// GS ( E with a body given as bytes (function byte first).
inline Bytes GsEBody(const Bytes& body) {
  Bytes b = B({0x1D, 0x28, 0x45, static_cast<int>(body.size() & 0xFF), static_cast<int>(body.size() >> 8)});
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

}  // namespace simtest
