#pragma once
#include <atomic>
#include <functional>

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
class CClassicVmsmRun final : public IVmsmRun {
 public:
  static constexpr int kReadSettleMs = 500;

  explicit CClassicVmsmRun(CClassicVmsm& engine) : m_engine(engine) {}

  void SetStepCallback(StepCallback callback) override { m_step = std::move(callback); }
  // True when the run reached its end (and, for a read run, was not cancelled).
  bool Execute(int mode) override;
  void Cancel() override { m_cancelled.store(true); }
  bool IsCancelled() const { return m_cancelled.load(); }
  int Progress() const { return m_progress; }
  int MessageId() const override { return m_messageId; }
  int CompletionDelayMs() const override { return m_completionDelayMs; }
  bool CommandsSent() const { return m_commandsSent; }
  int Mode() const { return m_mode; }

 private:
  bool Identify();
  bool ReadRun();
  bool WriteRun();
  bool FactoryRun();
  void Advance(int n, int pauseMs = 2);
  bool Fail(int messageId);

  CClassicVmsm& m_engine;
  StepCallback m_step;
  std::atomic<bool> m_cancelled{false};
  int m_mode = VmsmRunNone;
  int m_label = kStrGetStatus;
  int m_progress = 0;
  int m_messageId = 0;
  int m_completionDelayMs = 0;
  bool m_commandsSent = false;
};
