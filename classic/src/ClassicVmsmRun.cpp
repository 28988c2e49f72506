/*
 * Drives the read, write and factory runs against a printer. Execute holds the device, installs a
 * GoOn hook on the util that repaints the current step and reports Cancel, dispatches on the mode,
 * and then removes the hook. Every run begins with Identify, which opens the device if needed and
 * checks the model and then the firmware. Each run then goes through its steps in a fixed order
 * and stops at the first error with that step's message. Advance moves the progress forward by
 * fixed amounts between the steps.
 */
#include "classic/ClassicVmsmRun.h"

#include "platform/Clock.h"

namespace {

constexpr int kSerialReadFailed[] = {kStrIfsw1Failed, kStrIfsw2Failed, kStrIfsw3Failed, kStrIfsw4Failed};
// The serial-condition writes report these, the fourth as the first.
constexpr int kSerialWriteFailed[] = {kStrIfsw1Failed, kStrIfsw2Failed, kStrIfsw3Failed, kStrIfsw1Failed};

}  // namespace

bool CClassicVmsmRun::Execute(int mode) {
  Begin(mode);
  CClassicRunHold hold(m_engine.Util().Dev());
  // Without the hold nothing is sent and the run reports a port open error.
  if (!hold.Held()) return Fail(kStrPortOpenError);
  // Identifying a silent printer asks again and again for about a minute:
  // meanwhile the window shows the same step and may take Cancel, which
  // ends the identification (it changes nothing in the printer).
  CClassicUtil& util = m_engine.Util();
  util.m_goOn = [this] {
    if (m_step) m_step(m_label, m_progress, 0);
    return !IsCancelled();
  };
  const bool reachedEnd = Dispatch(mode);
  // The hook is cleared so that the util does not call back into this run after it has ended.
  util.m_goOn = nullptr;
  return reachedEnd;
}

bool CClassicVmsmRun::Identify() {
  CClassicUtil& util = m_engine.Util();
  CClassicDev& dev = util.Dev();
  // A device that is already open is used as it is, not opened again.
  if (!dev.IsOpen() && !dev.Open()) return Fail(kStrPortOpenError);
  Advance(5);
  if (util.CheckPrinter(CheckModelName) != ResultDone) return Fail(kStrModelNotMatched);
  Advance(5);
  if (util.CheckPrinter(CheckFirmwareVersion) != ResultDone) return Fail(kStrFirmwareFailed);
  return true;
}

bool CClassicVmsmRun::ReadRun() {
  m_label = kStrGetStatus;
  CClassicVmsm& e = m_engine;
  if (!Identify()) return false;
  platform::SleepMs(kReadSettleMs);

  static constexpr struct {
    int n;
    int message;
  } kSwitches[] = {{1, kStrReadSw1Failed}, {2, kStrReadSw2Failed}, {3, kStrReadSw3Failed}, {5, kStrReadSw5Failed},
                   {6, kStrReadSw6Failed}, {7, kStrReadSw7Failed}, {8, kStrReadSw6Failed}};
  // Switch 4 is not in the list, and ReadSwitch reads switch 3 but does not decode it into the
  // record.
  for (const auto& sw : kSwitches) {
    Advance(4);
    if (e.ReadSwitch(sw.n) != ResultDone) return Fail(sw.message);
  }
  // m_firmwareClass was set by ReadFirmware during Identify, so only new-class firmware is asked
  // for the tear-off position.
  if (e.Util().m_firmwareClass == FirmwareClassNew && e.ReadTearOff() != ResultDone) return Fail(kStrTearOffFailed);
  for (int a = 1; a <= 4; ++a) {
    if (e.ReadSerialCondition(a) != ResultDone) return Fail(kSerialReadFailed[a - 1]);
    Advance(4);
  }
  if (!ReadCodesRadioAndBluetooth(e)) return false;
  m_completionDelayMs = 100;
  return true;
}

bool CClassicVmsmRun::WriteRun() {
  m_label = kStrSetStatus;
  CClassicVmsm& e = m_engine;
  if (!Identify()) return false;
  // Setting mode is entered before the first switch write and after the printer has been
  // identified.
  if (e.EnterSettingMode() != ResultDone) return Fail(kStrEnterSettingFailed);
  static constexpr struct {
    int n;
    int message;
  } kSwitches[] = {{1, kStrWriteSw1Failed}, {2, kStrWriteSw2Failed}, {3, kStrWriteSw3Failed}, {5, kStrWriteSw5Failed},
                   {6, kStrWriteSw6Failed}, {7, kStrWriteSw7Failed}, {8, kStrWriteSw8Failed}};
  for (const auto& sw : kSwitches) {
    Advance(4);
    if (e.WriteSwitch(sw.n) != ResultDone) return Fail(sw.message);
  }
  for (int a = 1; a <= 4; ++a) {
    Advance(4);
    if (e.WriteSerialCondition(a) != ResultDone) return Fail(kSerialWriteFailed[a - 1]);
  }
  if (e.Util().m_firmwareClass == FirmwareClassNew && e.WriteTearOff() != ResultDone) return Fail(kStrTearOffFailed);
  if (!WriteTrackCodeSteps(e)) return false;
  Advance(4);
  // Whether the Bluetooth values were left unchanged is passed on, together with the callback that
  // closes the device.
  return FinishWrite(e, e.Record().m_btUnchanged != 0, [&e] { e.Util().Dev().Close(); });
}

bool CClassicVmsmRun::FactoryRun() {
  m_label = kStrSetStatus;
  CClassicVmsm& e = m_engine;
  if (!Identify()) return false;
  if (e.RestoreFactory() != ResultDone) return Fail(kStrFactoryFailed);
  FinishFactory([&e] { e.Util().Dev().Close(); });
  return true;
}
