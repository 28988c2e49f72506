#pragma once
#include "classic/ClassicVmsm.h"
#include "resources/StringIds.h"
#include "settings/VmsmRun.h"

// One read, write or factory run of the older build, step by step, without
// any window; the same progress steps, labels and messages as the main
// program's runs (CVmsmRun), with the older build's order and content.
// Every run opens the connection when it is closed, then asks for the model
// (failure 183) and the firmware (failure 185). A run that finds another
// run holding the connection fails at once with the port message and
// leaves the other alone. Runs on the caller's thread.
class CClassicVmsmRun final : public CVmsmRunSteps {
 public:
  static constexpr int kReadSettleMs = 500;

  explicit CClassicVmsmRun(CClassicVmsm& engine) : m_engine(engine) {}

  // True when the run reached its end (and, for a read run, was not cancelled).
  bool Execute(int mode) override;

 private:
  bool Identify();
  bool ReadRun() override;
  bool WriteRun() override;
  bool FactoryRun() override;

  CClassicVmsm& m_engine;
};
