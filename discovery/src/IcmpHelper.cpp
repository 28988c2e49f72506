/*
 * Starts the socket library when the helper is built and stops it when the helper is destroyed.
 * SendEcho parses the held address text again on every call and passes the result to
 * platform::SendEcho.
 */
#include "discovery/IcmpHelper.h"

#include "discovery/NetHelper.h"
#include "foundation/TraceLog.h"

CIcmpHelper::CIcmpHelper(const XStringA& address) : address_(address) {
  static const char* const kOp = "CIcmpHelper::CIcmpHelper";
  int osError = 0;
  const platform::SocketResult r = platform::StartSocketLibrary(&osError);
  started_ = r == platform::SocketResult::Ok;
  if (!started_) {
    TRV_ERROR(kTraceGeneral, kOp, "fail WSAStartup");
    TRV_INFO(kTraceGeneral, kOp, "socket library start failed: %s (%d)", platform::SocketResultName(r), osError);
  }
}

CIcmpHelper::~CIcmpHelper() {
  if (socket_ != platform::kInvalidSocket) platform::CloseSocket(socket_, nullptr);
  // The library is stopped only when starting it succeeded, so each start is matched by at most
  // one stop.
  if (started_) platform::StopSocketLibrary();
}

platform::EchoReply CIcmpHelper::SendEcho(int timeoutMs, const std::atomic<bool>* cancel,
                                          platform::SocketHandle watch) const {
  const std::uint32_t address = CNetHelper::ToAddress(address_);
  // Text that is not a dotted address gives an Error reply without sending anything.
  if (address == platform::kAddressNone) {
    platform::EchoReply reply;
    reply.result = platform::EchoResult::Error;
    return reply;
  }
  return platform::SendEcho(address, timeoutMs, cancel, watch);
}
