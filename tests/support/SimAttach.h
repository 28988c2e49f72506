#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "link/CommonUtil.h"
#include "printersim/Simulator.h"

enum class Transport { Pty, Tcp };

inline std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::Pty ? "Pty" : "Tcp";
}

// Starts the simulator on the transport and points the identification
// service's pending settings at it, the way the program reaches a real
// printer: the pseudo-terminal as COM7 through a folder of COM links inside
// dir, or TCP on loopback. Call ApplySettings afterwards.
inline ::testing::AssertionResult AttachToSimulator(printersim::Simulator& sim, Transport transport,
                                                    const std::filesystem::path& dir, CCommonUtil& util) {
  if (transport == Transport::Pty) {
    const std::string slave = sim.StartPty();
    if (slave.empty()) return ::testing::AssertionFailure() << "no pseudo-terminal";
    const auto links = dir / "com";
    std::filesystem::create_directories(links);
    std::filesystem::remove(links / "com7");
    std::filesystem::create_symlink(slave, links / "com7");
    setenv("VELMARA_COM_LINKS", links.c_str(), 1);
    util.m_pendingSettings.port = "COM7";
    util.m_pendingSettings.baud = 115200;
    util.m_pendingSettings.interfaceCode = InterfaceSerial;
  } else {
    const int port = sim.StartTcp(0);
    if (port <= 0) return ::testing::AssertionFailure() << "no TCP port";
    util.m_pendingSettings.port = "NET127.0.0.1";
    util.m_pendingSettings.baud = port;
    util.m_pendingSettings.interfaceCode = InterfaceTcpIp;
  }
  return ::testing::AssertionSuccess();
}
