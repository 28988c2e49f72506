#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/ResultCodes.h"
#include "resources/StringIds.h"

class CCommonVmsm;

// Modes of a settings run.
enum VmsmRunMode : int {
  VmsmRunNone = 0,
  VmsmRunRead = 1,     // read every setting from the printer
  VmsmRunWrite = 2,    // write the record to the printer
  VmsmRunFactory = 3,  // restore the printer's factory state
};

// What the settings progress window needs of a run, whichever connection
// and engine it runs over: this layer's CVmsmRun, or another build's runs.
class IVmsmRun {
 public:
  // labelId: kStrGetStatus or kStrSetStatus; count: the new progress count.
  using StepCallback = std::function<void(int labelId, int count, int pauseMs)>;

  virtual ~IVmsmRun() = default;
  virtual void SetStepCallback(StepCallback callback) = 0;
  // True when the run reached its end (the window's OK); false otherwise.
  virtual bool Execute(int mode) = 0;
  // Safe to call from the step callback or another thread.
  virtual void Cancel() = 0;
  // Message string id of the failed step; 0 when none is recorded.
  virtual int MessageId() const = 0;
  // After a run that reached its end: when the completion phase starts (ms).
  virtual int CompletionDelayMs() const = 0;
};

// The step machinery every settings run shares, whatever its engine: the
// mode dispatch, the progress steps and the failure record. A run supplies
// its three runs; Execute resets the record and calls Dispatch.
class CVmsmRunSteps : public IVmsmRun {
 public:
  // Without a callback every step just sleeps its pause.
  void SetStepCallback(StepCallback callback) override { m_step = std::move(callback); }
  // Marks the run cancelled; safe to call from the step callback or another thread.
  void Cancel() override { m_cancelled.store(true); }
  bool IsCancelled() const { return m_cancelled.load(); }
  int Progress() const { return m_progress; }
  // Message string id of the failed step; 0 when none is recorded.
  int MessageId() const override { return m_messageId; }
  // After a run that reached its end: when the completion phase starts (ms).
  int CompletionDelayMs() const override { return m_completionDelayMs; }
  // True once a write or factory run has sent its last command.
  bool CommandsSent() const { return m_commandsSent; }
  // The mode the run was executed in.
  int Mode() const { return m_mode; }

 protected:
  // Starts a run of the mode: the progress, message and completion are reset.
  void Begin(int mode);
  // Runs the mode's run. True when it reached its end and was not cancelled
  // before its last command was sent; false for an unknown mode.
  bool Dispatch(int mode);
  virtual bool ReadRun() = 0;
  virtual bool WriteRun() = 0;
  virtual bool FactoryRun() = 0;
  void Advance(int n, int pauseMs = 2);
  // Records the message of a failing step; false so callers can return it.
  bool Fail(int messageId);
  // The end every read run shares: the three tracks' codes, the radio
  // interface and the four Bluetooth values, four steps each. Engine is
  // either edition's settings exchanges (same operation names).
  template <class Engine>
  bool ReadCodesRadioAndBluetooth(Engine& e);
  // The three tracks' codes of a write run, four steps before each.
  template <class Engine>
  bool WriteTrackCodeSteps(Engine& e);
  // The end every write run shares: leave the setting mode, then, unless
  // the Bluetooth values are unchanged, write them; they take effect when
  // the printer restarts its radio, so the link closes (closeLink) and the
  // printer is given time.
  template <class Engine>
  bool FinishWrite(Engine& e, bool btUnchanged, const std::function<void()>& closeLink);
  // After the factory block went out: the link closes and the printer is
  // given time.
  void FinishFactory(const std::function<void()>& closeLink);

  StepCallback m_step;
  std::atomic<bool> m_cancelled{false};
  int m_mode = VmsmRunNone;
  int m_label = kStrGetStatus;
  int m_progress = 0;
  int m_messageId = 0;
  int m_completionDelayMs = 0;
  bool m_commandsSent = false;  // the write or factory run sent its last command
};

template <class Engine>
bool CVmsmRunSteps::ReadCodesRadioAndBluetooth(Engine& e) {
  static constexpr int kTrackReadFailed[] = {kStrReadTrack1Failed, kStrReadTrack2Failed, kStrReadTrack3Failed};
  for (int t = 1; t <= 3; ++t) {
    if (e.ReadTrackCodes(t) != ResultDone) return Fail(kTrackReadFailed[t - 1]);
    Advance(4);
  }
  // The table has no message of its own for reading the radio interface: it
  // reports the one that follows the track messages, as it always has.
  if (e.ReadRadioInterface() != ResultDone) return Fail(kStrWriteTrack3Failed);
  Advance(4);
  static constexpr struct {
    char item;
    int message;
  } kBluetooth[] = {
      {'c', kStrBtModeFailed}, {'d', kStrBtNameFailed}, {'k', kStrBtPinFailed}, {'s', kStrBtSecurityFailed}};
  for (const auto& bt : kBluetooth) {
    if (e.ReadBluetooth(bt.item) != ResultDone) return Fail(bt.message);
    Advance(4);
  }
  return true;
}

template <class Engine>
bool CVmsmRunSteps::WriteTrackCodeSteps(Engine& e) {
  static constexpr int kTrackWriteFailed[] = {kStrWriteTrack1Failed, kStrWriteTrack2Failed, kStrWriteTrack3Failed};
  for (int t = 1; t <= 3; ++t) {
    Advance(4);
    if (e.WriteTrackCodes(t) != ResultDone) return Fail(kTrackWriteFailed[t - 1]);
  }
  return true;
}

template <class Engine>
bool CVmsmRunSteps::FinishWrite(Engine& e, bool btUnchanged, const std::function<void()>& closeLink) {
  if (e.LeaveSettingMode() != ResultDone) return Fail(kStrLeaveSettingFailed);
  if (btUnchanged) m_commandsSent = true;
  Advance(4);
  if (!btUnchanged) {
    if (e.WriteBluetooth() != ResultDone) return Fail(kStrWriteBtFailed);
    m_commandsSent = true;
    closeLink();
    Advance(20, 200);
  }
  m_completionDelayMs = 1000;
  return true;
}

// One read, write or factory run of the memory switch engine, step by step,
// without any window: the settings progress window drives it and shows its
// progress. Each progress step raises the count (0 to 100) by one and calls
// the step callback, which shows the count, pauses for the step's pause and
// lets the user act (Cancel may be called from inside it). The first failing
// step ends the run with its message's string-table id, unless the run was
// cancelled: then no message is recorded. A cancelled run still goes on
// with its steps until its end or its first failure. A read run cancelled
// at any point ends as cancelled; a write or factory run cancelled after its
// last command reached the printer ends as completed, since the printer
// already holds what it was sent. Runs on the caller's thread; each step
// blocks for at most the engine's time-outs.
class CVmsmRun final : public CVmsmRunSteps {
 public:
  explicit CVmsmRun(CCommonVmsm& engine) : m_engine(engine) {}

  // True when the run reached its end without failure and was not cancelled
  // before its last command was sent (the window's OK); false otherwise
  // (Cancel).
  bool Execute(int mode) override;

  // The commands a write run with this record would send, in its order, for
  // a printer of the firmware class (the enter-mode command twice: once
  // written, once with its reply awaited). Sends nothing; a dry run shows
  // them.
  static std::vector<std::vector<std::uint8_t>> WriteRunCommands(const CCommonVmsm& engine, int firmwareClass);

 private:
  bool ReadRun() override;
  bool WriteRun() override;
  bool FactoryRun() override;
  bool OpenIfClosed();

  CCommonVmsm& m_engine;
};
