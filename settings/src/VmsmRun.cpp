#include "settings/VmsmRun.h"

#include "link/AppFlags.h"
#include "link/CommonUtil.h"
#include "platform/Clock.h"
#include "settings/CommonVmsm.h"

namespace {

// The serial conditions report the same messages when read and written.
constexpr int kSerialConditionFailed[] = {kStrIfsw1Failed, kStrIfsw2Failed, kStrIfsw3Failed, kStrIfsw4Failed};

}  // namespace

void CVmsmRunSteps::Begin(int mode) {
  m_mode = mode;
  m_progress = 0;
  m_messageId = 0;
  m_completionDelayMs = 0;
  m_commandsSent = false;
}

bool CVmsmRunSteps::Dispatch(int mode) {
  bool reachedEnd = false;
  switch (mode) {
    case VmsmRunRead:
      reachedEnd = ReadRun();
      break;
    case VmsmRunWrite:
      reachedEnd = WriteRun();
      break;
    case VmsmRunFactory:
      reachedEnd = FactoryRun();
      break;
    default:
      return false;
  }
  // Once a write or factory run has sent its last command the printer holds
  // the new state: a cancel after that changes nothing, so the run counts as
  // done and the caller keeps the settings store in step with the printer.
  return reachedEnd && (!IsCancelled() || m_commandsSent);
}

void CVmsmRunSteps::Advance(int n, int pauseMs) {
  for (int i = 0; i < n && m_progress < 100; ++i) {
    ++m_progress;
    if (m_step) {
      m_step(m_label, m_progress, pauseMs);
    } else {
      platform::SleepMs(pauseMs);
    }
  }
}

void CVmsmRunSteps::FinishFactory(const std::function<void()>& closeLink) {
  m_commandsSent = true;
  closeLink();
  Advance(99, 50);
  m_completionDelayMs = 100;
}

bool CVmsmRunSteps::Fail(int messageId) {
  if (!IsCancelled()) m_messageId = messageId;
  return false;
}

bool CVmsmRun::Execute(int mode) {
  Begin(mode);
  return Dispatch(mode);
}

bool CVmsmRun::OpenIfClosed() {
  if (m_engine.m_util == nullptr) return false;
  CDev& dev = m_engine.m_util->Dev();
  return dev.IsOpen() || dev.Open();
}

bool CVmsmRun::ReadRun() {
  m_label = kStrGetStatus;
  CCommonVmsm& e = m_engine;
  if (!OpenIfClosed()) return Fail(kStrPortOpenError);
  CCommonUtil& util = *e.m_util;

  // Counters of a printer read before must not show beside this one's.
  e.ClearStatistics();
  Advance(5);
  if (util.CheckPrinter(CheckModelName) != ResultDone) return Fail(kStrModelNotMatched);
  Advance(5);
  if (util.CheckPrinter(CheckFirmwareVersion) != ResultDone) return Fail(kStrFirmwareFailed);

  static constexpr struct {
    int n;
    int message;
  } kSwitches[] = {{1, kStrReadSw1Failed}, {2, kStrReadSw2Failed}, {5, kStrReadSw5Failed},
                   {6, kStrReadSw6Failed}, {7, kStrReadSw7Failed}, {8, kStrReadSw6Failed}};
  int advance = 5;
  for (const auto& sw : kSwitches) {
    Advance(advance);
    advance = 4;
    if (e.ReadSwitch(sw.n) != ResultDone) return Fail(sw.message);
  }
  if (e.ReadSwitch(116) != ResultDone) return Fail(kStrReadSw6Failed);
  if (util.m_firmwareClass == FirmwareClassNew && e.ReadTearOff() != ResultDone) return Fail(kStrTearOffFailed);
  Advance(4);

  if (util.HasSerialInterface()) {
    for (int a = 1; a <= 4; ++a) {
      if (e.ReadSerialCondition(a) != ResultDone) return Fail(kSerialConditionFailed[a - 1]);
      Advance(4);
    }
  }
  if (!ReadCodesRadioAndBluetooth(e)) return false;

  // A printer that does not answer the first statistic has none; the run
  // finishes without them. The results of the other five are not checked.
  if (showStatistics) {
    if (e.ReadStatistic('b', 'f') != ResultDone) {
      e.m_statSupported = 0;
    } else {
      e.m_statSupported = 1;
      Advance(4);
      static constexpr char kRest[][2] = {{'b', 'p'}, {'c', 0}, {'f', 0}, {'h', 0}, {'m', 0}};
      for (const auto& st : kRest) {
        static_cast<void>(e.ReadStatistic(st[0], st[1]));
        Advance(4);
      }
    }
  }
  m_completionDelayMs = 100;
  return true;
}

bool CVmsmRun::WriteRun() {
  m_label = kStrSetStatus;
  CCommonVmsm& e = m_engine;
  if (!OpenIfClosed()) return Fail(kStrPortOpenError);
  CCommonUtil& util = *e.m_util;

  Advance(5);
  if (e.EnterSettingMode() != ResultDone) return Fail(kStrEnterSettingFailed);
  static constexpr struct {
    int n;
    int message;
  } kSwitches[] = {{1, kStrWriteSw1Failed}, {2, kStrWriteSw2Failed}, {5, kStrWriteSw5Failed},
                   {6, kStrWriteSw6Failed}, {7, kStrWriteSw7Failed}, {8, kStrWriteSw8Failed}};
  for (const auto& sw : kSwitches) {
    Advance(4);
    if (e.WriteSwitch(sw.n) != ResultDone) return Fail(sw.message);
  }
  if (e.m_btUnchanged == 0 && e.WriteSwitch(116) != ResultDone) return Fail(kStrWriteSw8Failed);

  // The serial conditions go out for every model, from the record.
  for (int a = 1; a <= 4; ++a) {
    Advance(4);
    if (e.WriteSerialCondition(a) != ResultDone) return Fail(kSerialConditionFailed[a - 1]);
  }
  if (util.m_firmwareClass == FirmwareClassNew && e.WriteTearOff() != ResultDone) return Fail(kStrTearOffFailed);
  if (!WriteTrackCodeSteps(e)) return false;
  Advance(4);
  if (e.WriteRadioInterface() != ResultDone) return Fail(kStrRadioInterfaceFailed);
  Advance(4);
  return FinishWrite(e, e.m_btUnchanged != 0, [&util] { util.Dev().Close(); });
}

// Follows WriteRun step for step; a test holds the two together against
// what the printer receives.
std::vector<std::vector<std::uint8_t>> CVmsmRun::WriteRunCommands(const CCommonVmsm& e, int firmwareClass) {
  std::vector<std::vector<std::uint8_t>> commands;
  commands.push_back(CCommonVmsm::EnterModeCommand());
  commands.push_back(CCommonVmsm::EnterModeCommand());
  std::uint8_t chars[8];
  for (const int n : {1, 2, 5, 6, 7, 8}) {
    e.EncodeSwitch(n, chars);
    commands.push_back(CCommonVmsm::SwitchCommand(n, chars));
  }
  if (e.m_btUnchanged == 0) {
    e.EncodeSwitch(116, chars);
    commands.push_back(CCommonVmsm::SwitchCommand(116, chars));
  }
  for (int a = 1; a <= 4; ++a) commands.push_back(e.SerialConditionCommand(a));
  if (firmwareClass == FirmwareClassNew) commands.push_back(e.TearOffCommand());
  for (int t = 1; t <= 3; ++t) {
    commands.push_back(e.TrackCodeCommand(t, false));
    commands.push_back(e.TrackCodeCommand(t, true));
  }
  CCommonVmsm::EncodeRadioInterface(e.m_radioMode, chars);
  commands.push_back(CCommonVmsm::SwitchCommand(80, chars));
  commands.push_back(CCommonVmsm::LeaveModeCommand());
  if (e.m_btUnchanged == 0) commands.push_back(e.BluetoothCommand());
  return commands;
}

bool CVmsmRun::FactoryRun() {
  m_label = kStrSetStatus;
  CCommonVmsm& e = m_engine;
  if (!OpenIfClosed()) return Fail(kStrPortOpenError);
  Advance(5);
  if (e.RestoreFactory() != ResultDone) return Fail(kStrFactoryFailed);
  FinishFactory([&e] { e.m_util->Dev().Close(); });
  return true;
}
