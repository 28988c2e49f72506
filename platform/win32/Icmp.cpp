#include "platform/Icmp.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// The ICMP helper declarations need the Winsock and IP helper headers first.
#include <iphlpapi.h>
// (in this order)
#include <icmpapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Deadline.h"

namespace platform {
namespace {

constexpr int kCancelCheckMs = 50;
constexpr int kWatchSliceMs = 10;

bool SwitchedOff() {
  const char* value = std::getenv("VELMARA_ICMP");
  return value != nullptr && std::strcmp(value, "off") == 0;
}

// One request in flight: the system writes its reply into the buffer and
// signals the event whenever it ends, also after the caller stopped waiting,
// so the request owns both until then.
struct Request {
  HANDLE icmp = INVALID_HANDLE_VALUE;
  HANDLE done = nullptr;
  HANDLE wait = nullptr;
  unsigned char reply[sizeof(ICMP_ECHO_REPLY) + 64] = {};

  ~Request() {
    if (done != nullptr) ::CloseHandle(done);
    if (icmp != INVALID_HANDLE_VALUE) ::IcmpCloseHandle(icmp);
  }
};

VOID CALLBACK ReleaseLater(PVOID request, BOOLEAN) {
  auto* r = static_cast<Request*>(request);
  ::UnregisterWaitEx(r->wait, nullptr);
  delete r;
}

// True when the watched socket has bytes or an end to read.
bool WatchReadable(SocketHandle watch, int waitMs) {
  WSAPOLLFD p{};
  p.fd = static_cast<SOCKET>(static_cast<std::intptr_t>(watch));
  p.events = POLLRDNORM;
  return ::WSAPoll(&p, 1, waitMs) > 0;
}

}  // namespace

bool EchoAvailable() {
  if (SwitchedOff()) return false;
  HANDLE h = ::IcmpCreateFile();
  if (h == INVALID_HANDLE_VALUE) return false;
  ::IcmpCloseHandle(h);
  return true;
}

EchoReply SendEcho(std::uint32_t address, int timeoutMs, const std::atomic<bool>* cancel, SocketHandle watch) {
  EchoReply out;
  if (SwitchedOff()) {
    out.result = EchoResult::Unavailable;
    return out;
  }
  auto* request = new Request;
  request->icmp = ::IcmpCreateFile();
  request->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (request->icmp == INVALID_HANDLE_VALUE || request->done == nullptr) {
    out.result = request->icmp == INVALID_HANDLE_VALUE ? EchoResult::Unavailable : EchoResult::Error;
    out.osError = static_cast<int>(::GetLastError());
    delete request;
    return out;
  }
  const Deadline until = Deadline::After(timeoutMs);
  const DWORD started =
      ::IcmpSendEcho2(request->icmp, request->done, nullptr, nullptr, address, nullptr, 0, nullptr, request->reply,
                      sizeof request->reply, static_cast<DWORD>(std::max(1, timeoutMs)));
  const DWORD error = started == 0 ? ::GetLastError() : ERROR_SUCCESS;
  if (started == 0 && error != ERROR_IO_PENDING) {
    out.result = EchoResult::Error;
    out.osError = static_cast<int>(error);
    delete request;
    return out;
  }
  bool finished = false;
  while (!finished) {
    if (cancel != nullptr && cancel->load()) {
      out.result = EchoResult::Cancelled;
      break;
    }
    if (watch != kInvalidSocket && WatchReadable(watch, 0)) {
      out.result = EchoResult::Interrupted;
      break;
    }
    if (until.Expired()) {
      out.result = EchoResult::TimedOut;
      break;
    }
    const int slice = std::min(watch != kInvalidSocket ? kWatchSliceMs : kCancelCheckMs, until.RemainingMs());
    finished = ::WaitForSingleObject(request->done, static_cast<DWORD>(std::max(0, slice))) == WAIT_OBJECT_0;
  }
  if (!finished) {
    // The request ends by its own time-out; it frees itself then.
    if (!::RegisterWaitForSingleObject(&request->wait, request->done, ReleaseLater, request, INFINITE,
                                       WT_EXECUTEONLYONCE)) {
      ::WaitForSingleObject(request->done, INFINITE);
      delete request;
    }
    return out;
  }
  out.roundTripMs = until.ElapsedMs();
  const DWORD replies = ::IcmpParseReplies(request->reply, sizeof request->reply);
  const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(request->reply);
  if (replies > 0 && reply->Status == IP_SUCCESS) {
    out.result = EchoResult::Reply;
    out.from = reply->Address;
  } else {
    // No reply from the address within the time (timed out, or a router
    // said it cannot be reached).
    out.result = EchoResult::TimedOut;
  }
  delete request;
  return out;
}

}  // namespace platform
