#include "port/PortCom.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "discovery/DriverHelper.h"
#include "foundation/TraceLog.h"
#include "foundation/WinHelper.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/SerialDevice.h"
#include "platform/SerialNames.h"

namespace {

constexpr int kBluetoothBlock = 512;
constexpr int kLineCheckStepMs = 100;
constexpr int kBluetoothLineCheckMs = 5000;
constexpr int kReopenPauseMs = 2000;
constexpr int kReopenSettleMs = 1000;
constexpr int kOpenSettleMs = 50;
constexpr int kInputQueueSize = 4096;
// Longest wait for input of a device whose line state needs no watching
// (no modem lines, or a flow control that does not look at them): data,
// a hang-up and a close each end the wait at once, so the thread wakes
// only this often while idle.
constexpr int kQuietWaitMs = 1000;
// Modem status bits as the line-check log reports them.
constexpr int kMaskCts = 0x10;
constexpr int kMaskDsr = 0x20;
constexpr int kMaskRing = 0x40;
constexpr int kMaskDcd = 0x80;
// This build never runs as a 32-bit process on a 64-bit system.
constexpr bool kWow64Process = false;

// A leading decimal integer; text that is not a number reads as 0. A number
// beyond int reads as -1, which every range check refuses.
int LeadingInt(const XStringA& token) {
  int value = 0;
  return token.ToIntChecked(value) ? value : -1;
}

// The pieces between colons, empty ones included.
std::vector<XStringA> SplitAtColons(const XStringA& text) {
  std::vector<XStringA> pieces;
  int begin = 0;
  for (int i = 0; i <= text.GetLength(); ++i) {
    if (i < text.GetLength() && text[i] != ':') continue;
    pieces.push_back(text.Mid(begin, i - begin));
    begin = i + 1;
  }
  return pieces;
}

struct Word {
  const char* text;
  int value;
};

// A word of the table (compared without regard to case) or a number.
int WordOrNumber(const XStringA& token, const Word* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (token.CompareNoCase(words[i].text) == 0) return words[i].value;
  }
  return LeadingInt(token);
}

constexpr Word kParityWords[] = {{"N", 0},    {"NONE", 0}, {"O", 1},    {"ODD", 1}, {"E", 2},
                                 {"EVEN", 2}, {"M", 3},    {"MARK", 3}, {"S", 4},   {"SPACE", 4}};
constexpr Word kFlowWords[] = {{"H", 0}, {"HARDWARE", 0}, {"D", 0}, {"DTR/DSR", 0},  {"R", 0}, {"RTS/CTS", 0},
                               {"S", 1}, {"SOFTWARE", 1}, {"X", 1}, {"XON/XOFF", 1}, {"N", 2}, {"NONE", 2}};

}  // namespace

CPortCom::CPortCom() : device_(std::make_unique<platform::SerialDevice>()) {
  readInterval = 100;
  // ReadPort waits on the device (bounded by readInterval) instead of the
  // thread sleeping between iterations: bytes are taken as they arrive.
  readWaitsInDevice = true;
}

CPortCom::~CPortCom() {
  TRV_INFO(portId, "CPortCom::~CPortCom", "");
  // The read thread uses the device: stop it before the members go. A port
  // removed while still open gives its device back here too.
  Quit();
  device_->Cancel();
  Join();
  device_->Close();
}

void CPortCom::SetUseDeviceSwitch(bool use) {
  deviceSwitch_ = use;
}

void CPortCom::SetHandshake(int variant) {
  handshake_ = variant;
  if (variant == HandshakeDtrDsr) SetModemCheck(false, true);
  if (variant == HandshakeRtsCts) SetModemCheck(true, false);
}

void CPortCom::SetModemCheck(bool requireCts, bool requireDsr) {
  requireCts_ = requireCts;
  requireDsr_ = requireDsr;
}

bool CPortCom::ParsePortName(const XStringA& portName, SerialLine& line) {
  XStringA text = portName;
  text.MakeUpper();
  const std::vector<XStringA> tokens = SplitAtColons(text);
  const int count = static_cast<int>(tokens.size());
  if (count < 1) return false;
  SerialLine parsed;
  parsed.device = tokens[0];
  if (!parsed.device.StartsWith("COM")) return false;
  if (count > 1) {
    parsed.baud = LeadingInt(tokens[1]);
    if (parsed.baud < 1) return false;
  }
  if (count > 2) {
    parsed.dataBits = LeadingInt(tokens[2]);
    if (parsed.dataBits < 5 || parsed.dataBits > 8) return false;
  }
  if (count > 3) {
    parsed.parity = WordOrNumber(tokens[3], kParityWords, static_cast<int>(std::size(kParityWords)));
    if (parsed.parity < 0 || parsed.parity > 4) return false;
  }
  if (count > 4) {
    parsed.stopBits = LeadingInt(tokens[4]);
    if (parsed.stopBits < 0 || parsed.stopBits > 2) return false;
  }
  if (count == 6) {
    parsed.flowControl = WordOrNumber(tokens[5], kFlowWords, static_cast<int>(std::size(kFlowWords)));
    if (parsed.flowControl < 0 || parsed.flowControl > 2) return false;
  }
  line = parsed;
  return true;
}

bool CPortCom::CreateDeviceOption(int type, const XStringA& name) {
  SerialLine parsed;
  if (!ParsePortName(name, parsed)) {
    TRV_ERROR(portId, "CPortCom::CreateDeviceOption", "Invalid port name : %@", name);
    return false;
  }
  line_ = parsed;
  m_physicalPortName = parsed.device;
  timeouts_ = Timeouts{2, 0, 50, 10, 5000};
  if (type == PortTypeBluetooth) {
    line_.dataBits = 8;
    line_.parity = 0;
    line_.stopBits = 0;
    line_.flowControl = FlowHardware;
    bluetoothStack_ = CDriverHelper::GetInstance()->GetBluetoothStackKind(m_physicalPortName);
  }
  return true;
}

std::string CPortCom::DevicePath() const {
  std::lock_guard<std::mutex> hold(identityLock_);
  return identity_.node;
}

platform::SerialIdentity CPortCom::Identity() const {
  std::lock_guard<std::mutex> hold(identityLock_);
  return identity_;
}

const char* CPortCom::Label() const {
  if (portType == PortTypeBluetooth) return "Bluetooth";
  if (portType == PortTypeBle) return "BLE";
  return "Serial";
}

bool CPortCom::OpenPort() {
  CPortInterface::OpenPort();
  if (!OpenPortSerial()) return false;
  StartReadThread();
  CheckConnectionMode();
  return true;
}

bool CPortCom::OpenDevice(bool again, const XStringA& label) {
  // The first open resolves COMn (COM links, then the COM number database).
  // A reopen never resolves the name again: the name may lead to another
  // device by now. It looks for the device recorded at the first open,
  // wherever it is back, without opening any other device on the way.
  std::string path;
  std::uint64_t expected = 0;
  std::string key;
  if (again) {
    key = Identity().key;
    platform::SerialIdentity found;
    if (platform::FindSerialDevice(key, found)) {
      path = found.node;
      expected = found.number;
    }
  } else {
    path = platform::ResolveComPort(m_physicalPortName.Str());
  }
  // A name that resolves to nothing opens as no such device.
  const platform::IoStatus opened = device_->Open(path);
  if (!opened) {
    TRV_ERROR(portId, "CPortCom::OpenPortSerial", "-(%@) : port is INVALID_HANDLE_VALUE, GetLastError(%d)", label,
              opened.systemError);
    device_->Close();
    return false;
  }
  // Who the device is comes from the open descriptor, so a node that
  // changed hands between the look-up and the open is caught.
  const platform::SerialIdentity id = platform::IdentifySerialDevice(path, device_->DeviceNumber());
  if (again && (id.number != expected || id.key != key)) {
    TRV_ERROR(portId, "CPortCom::OpenPortSerial", "-(%@) : port is INVALID_HANDLE_VALUE, GetLastError(%d)", label,
              platform::StatusOf(platform::IoResult::NotFound).systemError);
    device_->Close();
    return false;
  }
  std::lock_guard<std::mutex> hold(identityLock_);
  identity_ = id;
  return true;
}

bool CPortCom::OpenPortSerial(bool again) {
  const XStringA label = Label();
  if (device_->IsOpen()) return m_bOpen.load();
  if (!OpenDevice(again, label)) return false;
  platform::SleepMs(kOpenSettleMs);

  platform::SerialConfig config;
  config.baud = line_.baud;
  config.dataBits = line_.dataBits;
  config.parity = line_.parity;
  config.stopBits = line_.stopBits;
  Timeouts wanted = timeouts_;
  if (line_.flowControl == FlowHardware) {
    // The driver does RTS/CTS itself; it has no DTR/DSR handshake, so the
    // device holds output while DSR is off (SerialConfig::dsrFlow).
    switch (handshake_) {
      case HandshakeBoth:
        config.rtsCts = true;
        config.dsrFlow = true;
        config.dtrOn = true;
        config.rtsOn = true;
        break;
      case HandshakeDtrDsr:
        config.dsrFlow = true;
        config.dtrOn = true;
        config.rtsOn = false;
        wanted = Timeouts{10, 10, 100, 10, 20000};
        break;
      case HandshakeRtsCts:
        config.rtsCts = true;
        config.dtrOn = false;
        wanted = Timeouts{10, 10, 100, 10, 20000};
        break;
      default:
        break;
    }
  } else {
    config.dtrOn = false;
    config.rtsOn = false;
  }
  if (line_.flowControl == FlowXonXoff) {
    config.xonXoff = true;
    TRV_INFO(portId, "CPortCom::OpenPortSerial", "flowControl Xon/Xoff");
  } else {
    TRV_INFO(portId, "CPortCom::OpenPortSerial",
             line_.flowControl == FlowHardware ? "flowControl DTR/DSR" : "flowControl is None");
  }
  // A reopen from the read thread finds the same values; writing them only
  // when they change keeps the caller's reads of them race-free.
  if (wanted.readInterval != timeouts_.readInterval || wanted.readConstant != timeouts_.readConstant ||
      wanted.writeConstant != timeouts_.writeConstant) {
    timeouts_ = wanted;
  }
  if (!device_->Configure(config)) {
    TRV_ERROR(portId, "CPortCom::OpenPortSerial", "-(%@) : fail to SetCommState=%d", label,
              device_->LastStatus().systemError);
    return false;
  }
  // The driver's queues have fixed sizes; nothing to ask for (SetupComm).
  inputQueueSize_ = kInputQueueSize;
  device_->Purge(true, true);

  bool online = CheckModemStatus();
  if (!online && IsBluetooth()) {
    // A Bluetooth link takes a moment to raise its lines.
    const platform::Deadline linesUp = platform::Deadline::After(kBluetoothLineCheckMs);
    while (!online && !linesUp.Expired()) {
      if (IsTerminating() && reopenPending_.load()) break;
      platform::SleepMs(kLineCheckStepMs);
      online = CheckModemStatus();
    }
  }
  if (!online) return false;

  m_bOpen.store(true);
  connectStatus.store(ConnectStatusOnline);
  TRV_INFO(portId, "CPortCom::OpenPortSerial", "-(%@) success", label);
  return true;
}

bool CPortCom::OpenPortBluetooth() {
  if (deviceSwitch_ && CWinHelper::GetOsGeneration() > 2014) {
    TRV_INFO(portId, "CPortCom::OpenPortBluetooth", "Switching Device State");
    const int state = CDriverHelper::GetInstance()->GetDeviceState(m_physicalPortName);
    if (kWow64Process) {
      XStringA program;
      program.Format("%@\\Devflip.exe", CWinHelper::GetModuleDirectory());
      if (CWinHelper::FileExists(program, false)) {
        XStringA arguments;
        arguments.Format("%@ %d", m_physicalPortName, state == 1 ? 0 : 1);
        CWinHelper::RunElevated(CWinHelper::GetModuleDirectory(), program, arguments);
      } else {
        TRV_ERROR(portId, "CPortCom::OpenPortBluetooth", "Wow64 Process, but no exist Devflip execute file.");
      }
    } else {
      CDevManHelper::SetUsage(m_physicalPortName, state != 1);
    }
  }
  return OpenPortSerial(true);
}

bool CPortCom::CheckModemStatus() {
  // A tty that hung up (pseudo-terminal master gone, adapter unplugged)
  // never comes back on this descriptor: off-line whatever the flow control.
  if (device_->HungUp()) {
    TRV_ERROR(portId, "CPortCom::CheckModemStatus", "fail GetCommModemStatus");
    return false;
  }
  if (line_.flowControl == FlowHardware) {
    platform::ModemLines lines;
    if (!device_->GetModemLines(lines)) {
      TRV_ERROR(portId, "CPortCom::CheckModemStatus", "fail GetCommModemStatus");
      return false;
    }
    // A device without modem lines (a pseudo-terminal) counts as lines up.
    linesPresent_ = lines.present;
    if (!lines.present) return true;
    const int mask = (lines.cts ? kMaskCts : 0) | (lines.dsr ? kMaskDsr : 0) | (lines.ring ? kMaskRing : 0) |
                     (lines.dcd ? kMaskDcd : 0);
    if (mask != lastModemMask_) {
      TRV_VERBOSE(portId, "CPortCom::CheckModemStatus", "change GetCommModemStatus : dwMask=%d", mask);
      lastModemMask_ = mask;
    }
    if (requireCts_ && !lines.cts) return false;
    if (requireDsr_ && !lines.dsr) return false;
    return true;
  }
  // XON/XOFF: the driver holds output after XOFF by itself but does not say
  // so; the line counts as up. No flow control: always up.
  return true;
}

void CPortCom::ReportLineState(bool online) {
  const int status = online ? ConnectStatusOnline : ConnectStatusOffline;
  connectStatus.store(status);
  if (!online && lastStatus_ != ConnectStatusOffline) {
    TRV_INFO(portId, "CPortCom::ReadPort", "Serial Off-line signal");
    FirePowerStatus(false);
  } else if (online && lastStatus_ != ConnectStatusOnline) {
    TRV_INFO(portId, "CPortCom::ReadPort", "Serial On-line signal");
    FirePowerStatus(true);
  }
  lastStatus_ = status;
}

int CPortCom::ReadPort(std::uint8_t* buffer, int length) {
  if (IsTerminating() || buffer == nullptr || length <= 0) return 0;

  // Reopen a device closed after losing its link.
  if (reopenPending_.load() && !device_->IsOpen()) {
    if (IsBluetooth() ? OpenPortBluetooth() : OpenPortSerial(true)) {
      reopenPending_.store(false);
      TRV_INFO(portId, "CPortCom::ReadPort", "retry :Success");
      SleepUnlessClosing(kReopenSettleMs);
    } else {
      device_->Close();
    }
  }
  if (IsTerminating()) return 0;
  if (!device_->IsOpen()) {
    if (IsBluetooth()) TRV_INFO(portId, "CPortCom::ReadPort", "failed. sleep time");
    SleepUnlessClosing(kReopenPauseMs);
    return 0;
  }

  const bool online = CheckModemStatus();
  if (!online) device_->Purge(false, true);
  ReportLineState(online);
  if (!m_bOpen.load() && !reopenPending_.load()) return 0;
  if (!online && (IsBluetooth() || device_->HungUp())) {
    // A Bluetooth link that dropped, or a tty that hung up, is closed here
    // and reopened by a later iteration once the same device is back. A
    // Bluetooth port counts as closed meanwhile; a serial port stays open
    // and off-line, and its writes fail.
    if (IsBluetooth()) m_bOpen.store(false);
    device_->Close();
    reopenPending_.store(true);
    return 0;
  }

  // The line state is looked at every readInterval only where it can change
  // without waking the wait (modem lines under hardware flow control).
  const int wait =
      !useReadThread ? 0 : (line_.flowControl == FlowHardware && linesPresent_ ? readInterval : kQuietWaitMs);
  int want = 0;
  if (IsBluetooth()) {
    if (bluetoothStack_ == CDriverHelper::StackIvt) {
      // The bounded stand-in for waiting on a communication event.
      if (device_->WaitForInput(platform::Deadline::After(wait))) {
        want = device_->BytesWaiting();
        if (want < 0) want = 1;
      } else {
        want = kBluetoothBlock;
      }
    } else {
      want = kBluetoothBlock;
    }
  } else {
    want = device_->BytesWaiting();
    if (want == 0 && wait > 0 && device_->WaitForInput(platform::Deadline::After(wait))) want = device_->BytesWaiting();
    if (want <= 0) return 0;
  }
  want = std::min(want, length);
  TRV_VERBOSE(portId, "CPortCom::ReadPort",
              "******Read File start (dwRead=%d) ****************************************", want);
  const int n = device_->Read(buffer, want, platform::Deadline::After(wait));
  if (n < 0) {
    // The device failed; the next line check finds out why. Pause so a
    // failing device does not make the thread spin.
    SleepUnlessClosing(readInterval);
    return 0;
  }
  return n;
}

int CPortCom::WritePort(const std::uint8_t* bytes, int length, int afterSleepMs) {
  TRV_VERBOSE(portId, "CPortCom::WritePort", "+(dwWritten : %d, afterSleep : %d)", length, afterSleepMs);
  if (!m_bOpen.load() || bytes == nullptr || length <= 0) {
    TRV_ERROR(portId, "CPortCom::WritePort", "-fail to invalid parameters");
    return -1;
  }
  TRV_VERBOSE(portId, "CPortCom::WritePort", "call WriteFile");
  const Timeouts t = timeouts_;
  const long long limit = static_cast<long long>(t.writeMultiplier) * length + t.writeConstant;
  const int written = device_->Write(
      bytes, length, platform::Deadline::After(WriteTimeLeft(static_cast<int>(std::min<long long>(limit, INT_MAX)))));
  if (written < 0) {
    TRV_ERROR(portId, "CPortCom::WritePort", "GetLastError() : %d", device_->LastStatus().systemError);
    return -1;
  }
  if (written == 0) return 0;
  DumpWritten(bytes, written);
  if (afterSleepMs > 0) {
    platform::SleepMs(afterSleepMs);
  } else if (afterSleepMs == 0 && afterWriteSleep > 0) {
    platform::SleepMs(afterWriteSleep);
  }
  return written;
}

void CPortCom::ClosePort() {
  m_bOpen.store(false);
  // Stop the read thread before the device goes: the flag keeps it from
  // reading or reopening, Cancel ends any wait it is in at once, and the
  // descriptor is closed only after it has left, so it can never touch a
  // closed (or reused) descriptor.
  Quit();
  bool drained = true;
  if (device_->IsOpen()) {
    TRV_VERBOSE(portId, "CPortCom::ClosePort", "call PurgeComm and CancelIo");
    // Bytes the driver still holds were reported written: let them go out
    // (bounded) before the queues are cleared.
    drained = device_->Drain(platform::Deadline::After(timeouts_.writeConstant));
  }
  device_->Cancel();
  StopReadThread();
  Join();  // also when useReadThread was switched off while the thread ran
  // Output is thrown away only when it could not drain: a pseudo-terminal
  // reports an empty output queue while the other side has not read yet,
  // and flushing it then would drop bytes already reported written.
  device_->Purge(true, !drained);
  device_->Close();
  reopenPending_.store(false);
  TRV_INFO(portId, "CPortCom::ClosePort", "-Success");
  CPortInterface::ClosePort();
}
