#include "platform/Spooler.h"

#include <windows.h>
// The spooler declarations need windows.h first.
#include <winspool.h>

#include <vector>

#include "DeviceList.h"
#include "Text.h"

namespace platform {
namespace {

SpoolerResult ResultOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return SpoolerResult::Done;
    case ERROR_ACCESS_DENIED:
      return SpoolerResult::NotAllowed;
    case ERROR_INVALID_PRINTER_NAME:
      return SpoolerResult::NotFound;
    case RPC_S_SERVER_UNAVAILABLE:
    case ERROR_SERVICE_NOT_ACTIVE:
      return SpoolerResult::NoServer;
    default:
      return SpoolerResult::Failed;
  }
}

}  // namespace

// The local spooler service: each call is one request to it, answered (or
// refused) by the service at once.
struct Spooler::Impl {
  std::string errorText;

  SpoolerResult Fail(DWORD error) {
    errorText = win::ErrorText(error);
    return ResultOf(error);
  }

  SpoolerResult Control(const std::string& name, DWORD command) {
    errorText.clear();
    std::wstring wide = win::Wide(name);
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(wide.data(), &printer, &access)) return Fail(::GetLastError());
    const BOOL ok = ::SetPrinterW(printer, 0, nullptr, command);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    ::ClosePrinter(printer);
    return ok ? SpoolerResult::Done : Fail(error);
  }
};

Spooler::Spooler() : impl_(std::make_unique<Impl>()) {}

Spooler::~Spooler() = default;

SpoolerResult Spooler::Connect() {
  // The spooler is a service of the local machine: there is no connection
  // to make. Asking for the queue list shows whether it answers.
  std::vector<PrintQueue> queues;
  return ListQueues(queues);
}

SpoolerResult Spooler::ListQueues(std::vector<PrintQueue>& queues) {
  impl_->errorText.clear();
  queues.clear();
  DWORD needed = 0;
  DWORD count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  if (!::EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return impl_->Fail(error);
  }
  if (needed == 0) return SpoolerResult::Done;
  std::vector<unsigned char> storage(needed, 0);
  if (!::EnumPrintersW(flags, nullptr, 2, storage.data(), needed, &needed, &count)) {
    return impl_->Fail(::GetLastError());
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());
  for (DWORD i = 0; i < count; ++i) {
    PrintQueue q;
    q.name = win::Narrow(info[i].pPrinterName);
    // The port list the queue prints to ("COM3:", "LPT1:,LPT2:", "USB001").
    q.deviceUri = win::Narrow(info[i].pPortName);
    q.stopped = (info[i].Status & PRINTER_STATUS_PAUSED) != 0;
    q.holdingNewJobs = false;
    queues.push_back(std::move(q));
  }
  return SpoolerResult::Done;
}

SpoolerResult Spooler::PauseQueue(const std::string& name, const std::string&) {
  // The spooler keeps no reason beside a pause: the message is not stored.
  return impl_->Control(name, PRINTER_CONTROL_PAUSE);
}

SpoolerResult Spooler::ResumeQueue(const std::string& name) {
  return impl_->Control(name, PRINTER_CONTROL_RESUME);
}

const std::string& Spooler::ErrorText() const {
  return impl_->errorText;
}

bool DeviceUriNamesDevice(const std::string& deviceUri, const std::string& devicePath) {
  // A queue names its ports ("COM3:", several separated by commas); the
  // device is opened as \\.\COM3. USB queues name the spooler's own port
  // (USB001), which no device path of the program names.
  const std::size_t slash = devicePath.find_last_of('\\');
  const std::string device = win::Lower(slash == std::string::npos ? devicePath : devicePath.substr(slash + 1));
  if (device.empty()) return false;
  std::size_t begin = 0;
  while (begin <= deviceUri.size()) {
    std::size_t end = deviceUri.find(',', begin);
    if (end == std::string::npos) end = deviceUri.size();
    std::string port = win::Lower(deviceUri.substr(begin, end - begin));
    while (!port.empty() && (port.back() == ':' || port.back() == ' ')) port.pop_back();
    while (!port.empty() && port.front() == ' ') port.erase(port.begin());
    if (port == device) return true;
    begin = end + 1;
  }
  return false;
}

}  // namespace platform
