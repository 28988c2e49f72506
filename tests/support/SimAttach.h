#pragma once
#include <gtest/gtest.h>

#include <string>

#include "link/ConnectionSettings.h"
#include "printersim/Simulator.h"
#include "tests/support/TestEnv.h"

enum class Transport { Pty, Tcp };

inline std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::Pty ? "Pty" : "Tcp";
}

// Starts the simulator on the transport and points the connection settings
// at it, the way the program reaches a real printer: the pseudo-terminal as
// COM7 through the test's folder of COM links, or TCP on loopback.
inline ::testing::AssertionResult AttachToSimulator(printersim::Simulator& sim, Transport transport, const TestEnv& env,
                                                    ConnectionSettings& settings) {
  if (transport == Transport::Pty) {
    const std::string slave = sim.StartPty();
    if (slave.empty()) return ::testing::AssertionFailure() << "no pseudo-terminal";
    env.Link(7, slave);
    settings.port = "COM7";
    settings.baud = 115200;
    settings.interfaceCode = InterfaceSerial;
  } else {
    const int port = sim.StartTcp(0);
    if (port <= 0) return ::testing::AssertionFailure() << "no TCP port";
    settings.port = "NET127.0.0.1";
    settings.baud = port;
    settings.interfaceCode = InterfaceTcpIp;
  }
  return ::testing::AssertionSuccess();
}
