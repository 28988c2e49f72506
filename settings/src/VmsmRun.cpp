#include "settings/VmsmRun.h"

#include "link/AppFlags.h"
#include "link/CommonUtil.h"
#include "platform/Clock.h"
#include "settings/CommonVmsm.h"

bool CVmsmRun::Execute(int mode) {
  m_mode = mode;
  m_progress = 0;
  m_messageId = 0;
  m_completionDelayMs = 0;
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
  return reachedEnd && !IsCancelled();
}

void CVmsmRun::Advance(int n, int pauseMs) {
  for (int i = 0; i < n && m_progress < 100; ++i) {
    ++m_progress;
    if (m_step) {
      m_step(m_label, m_progress, pauseMs);
    } else {
      platform::SleepMs(pauseMs);
    }
  }
}

bool CVmsmRun::Fail(int messageId) {
  if (!IsCancelled()) m_messageId = messageId;
  return false;
}

bool CVmsmRun::OpenIfClosed() {
  if (m_engine.m_util == nullptr) return false;
  CDev& dev = m_engine.m_util->Dev();
  return dev.IsOpen() || dev.Open();
}

bool CVmsmRun::ReadRun() {
  m_label = StrGetStatus;
  CCommonVmsm& e = m_engine;
  if (!OpenIfClosed()) return Fail(StrPortOpenError);
  CCommonUtil& util = *e.m_util;

  Advance(5);
  if (util.CheckPrinter(CheckModelName) != ResultDone) return Fail(StrModelNotMatched);
  Advance(5);
  if (util.CheckPrinter(CheckFirmwareVersion) != ResultDone) return Fail(StrFirmwareFailed);

  static constexpr struct {
    int n;
    int message;
  } kSwitches[] = {{1, 200}, {2, 201}, {5, 203}, {6, 204}, {7, 205}, {8, 204}};
  int advance = 5;
  for (const auto& sw : kSwitches) {
    Advance(advance);
    advance = 4;
    if (e.ReadSwitch(sw.n) != ResultDone) return Fail(sw.message);
  }
  if (e.ReadSwitch(116) != ResultDone) return Fail(204);
  if (util.m_firmwareClass == FirmwareClassNew && e.ReadTearOff() != ResultDone) return Fail(246);
  Advance(4);

  if (util.HasSerialInterface()) {
    for (int a = 1; a <= 4; ++a) {
      if (e.ReadSerialCondition(a) != ResultDone) return Fail(206 + a);
      Advance(4);
    }
  }
  for (int t = 1; t <= 3; ++t) {
    if (e.ReadTrackCodes(t) != ResultDone) return Fail(210 + t);
    Advance(4);
  }
  if (e.ReadRadioInterface() != ResultDone) return Fail(216);
  Advance(4);

  static constexpr struct {
    char item;
    int message;
  } kBluetooth[] = {{'c', 217}, {'d', 218}, {'k', 219}, {'s', 220}};
  for (const auto& bt : kBluetooth) {
    if (e.ReadBluetooth(bt.item) != ResultDone) return Fail(bt.message);
    Advance(4);
  }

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
        e.ReadStatistic(st[0], st[1]);
        Advance(4);
      }
    }
  }
  m_completionDelayMs = 100;
  return true;
}

bool CVmsmRun::WriteRun() {
  m_label = StrSetStatus;
  CCommonVmsm& e = m_engine;
  if (!OpenIfClosed()) return Fail(StrPortOpenError);
  CCommonUtil& util = *e.m_util;

  Advance(5);
  if (e.EnterSettingMode() != ResultDone) return Fail(228);
  static constexpr struct {
    int n;
    int message;
  } kSwitches[] = {{1, 221}, {2, 222}, {5, 224}, {6, 225}, {7, 226}, {8, 227}};
  for (const auto& sw : kSwitches) {
    Advance(4);
    if (e.WriteSwitch(sw.n) != ResultDone) return Fail(sw.message);
  }
  if (e.m_btUnchanged == 0 && e.WriteSwitch(116) != ResultDone) return Fail(227);

  // The serial conditions go out for every model, from the record.
  for (int a = 1; a <= 4; ++a) {
    Advance(4);
    if (e.WriteSerialCondition(a) != ResultDone) return Fail(206 + a);
  }
  if (util.m_firmwareClass == FirmwareClassNew && e.WriteTearOff() != ResultDone) return Fail(246);
  for (int t = 1; t <= 3; ++t) {
    Advance(4);
    if (e.WriteTrackCodes(t) != ResultDone) return Fail(213 + t);
  }
  Advance(4);
  if (e.WriteRadioInterface() != ResultDone) return Fail(230);
  Advance(4);
  if (e.LeaveSettingMode() != ResultDone) return Fail(231);
  Advance(4);

  // New Bluetooth values take effect when the printer restarts its radio:
  // the link is closed and the printer given time.
  if (e.m_btUnchanged == 0) {
    if (e.WriteBluetooth() != ResultDone) return Fail(229);
    util.Dev().Close();
    Advance(20, 200);
  }
  m_completionDelayMs = 1000;
  return true;
}

bool CVmsmRun::FactoryRun() {
  m_label = StrSetStatus;
  CCommonVmsm& e = m_engine;
  if (!OpenIfClosed()) return Fail(StrPortOpenError);
  Advance(5);
  if (e.RestoreFactory() != ResultDone) return Fail(StrFactoryFailed);
  e.m_util->Dev().Close();
  Advance(99, 50);
  m_completionDelayMs = 100;
  return true;
}
