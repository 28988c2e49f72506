#include "discovery/IcmpHelper.h"

#include "discovery/NetHelper.h"
#include "foundation/TraceLog.h"

CIcmpHelper::CIcmpHelper(const XStringA& address) : address_(address) {
  int osError = 0;
  started_ = platform::StartSocketLibrary(&osError);
  if (!started_) TRV_ERROR(kTraceGeneral, "CIcmpHelper::CIcmpHelper", "fail WSAStartup");
}

CIcmpHelper::~CIcmpHelper() {
  if (socket_ != platform::kInvalidSocket) platform::CloseSocket(socket_, nullptr);
  if (started_) platform::StopSocketLibrary();
}

platform::EchoReply CIcmpHelper::SendEcho(int timeoutMs, const std::atomic<bool>* cancel,
                                          platform::SocketHandle watch) const {
  const std::uint32_t address = CNetHelper::ToAddress(address_);
  if (address == platform::kAddressNone) {
    platform::EchoReply reply;
    reply.result = platform::EchoResult::Error;
    return reply;
  }
  return platform::SendEcho(address, timeoutMs, cancel, watch);
}
