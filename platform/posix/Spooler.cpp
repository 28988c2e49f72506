#include "platform/Spooler.h"

#include <cups/cups.h>

#include <cstring>

namespace platform {
namespace {

// The library asks this for a password when the server wants one; the
// program never prompts, so the request ends as not allowed.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// A request that takes longer than the connection's time-out ends.
int GiveUp(http_t*, void*) {
  return 0;
}

SpoolerResult ResultOf(ipp_status_t status) {
  // Every status below 0x0100 is a kind of success.
  if (static_cast<int>(status) < 0x0100) return SpoolerResult::Done;
  switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return SpoolerResult::NotAllowed;
    case IPP_STATUS_ERROR_NOT_FOUND:
      return SpoolerResult::NotFound;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return SpoolerResult::NoServer;
    default:
      return SpoolerResult::Failed;
  }
}

const char* TextOf(ipp_attribute_t* attr) {
  const char* s = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
  return s != nullptr ? s : "";
}

bool HasKeyword(ipp_attribute_t* attr, const char* keyword) {
  const int n = attr != nullptr ? ippGetCount(attr) : 0;
  for (int i = 0; i < n; ++i) {
    const char* s = ippGetString(attr, i, nullptr);
    if (s != nullptr && std::strcmp(s, keyword) == 0) return true;
  }
  return false;
}

}  // namespace

struct Spooler::Impl {
  http_t* http = nullptr;
  std::string errorText;

  ~Impl() {
    if (http != nullptr) httpClose(http);
  }

  // Sends a request (the library frees it); the reply or nullptr, with the
  // result of the exchange.
  ipp_t* Send(ipp_t* request, const char* resource, SpoolerResult& result) {
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* reply = cupsDoRequest(http, request, resource);
    result = ResultOf(cupsLastError());
    errorText = result == SpoolerResult::Done ? std::string() : std::string(cupsLastErrorString());
    return reply;
  }

  // One of the operations on a single queue, sent to the administration
  // resource as the server wants.
  SpoolerResult QueueOperation(ipp_op_t op, const std::string& name, const std::string& message) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name.c_str());
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    if (!message.empty()) {
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "printer-state-message", nullptr, message.c_str());
    }
    SpoolerResult result = SpoolerResult::Failed;
    ippDelete(Send(request, "/admin/", result));
    return result;
  }
};

Spooler::Spooler() : impl_(std::make_unique<Impl>()) {}

Spooler::~Spooler() = default;

const std::string& Spooler::ErrorText() const {
  return impl_->errorText;
}

SpoolerResult Spooler::Connect() {
  if (impl_->http != nullptr) return SpoolerResult::Done;
  // The library keeps its settings per thread: set them on the calling one.
  cupsSetPasswordCB2(NoPassword, nullptr);
  impl_->http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (impl_->http == nullptr) {
    impl_->errorText = std::string("no print server at ") + cupsServer() + " (" + cupsLastErrorString() + ")";
    return SpoolerResult::NoServer;
  }
  httpSetTimeout(impl_->http, kRequestTimeoutMs / 1000.0, GiveUp, nullptr);
  impl_->errorText.clear();
  return SpoolerResult::Done;
}

SpoolerResult Spooler::ListQueues(std::vector<PrintQueue>& queues) {
  queues.clear();
  const SpoolerResult connected = Connect();
  if (connected != SpoolerResult::Done) return connected;

  static const char* const kWanted[] = {
      "printer-name", "device-uri", "printer-state", "printer-state-reasons", "printer-state-message", "printer-type"};
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(sizeof kWanted / sizeof kWanted[0]), nullptr, kWanted);
  SpoolerResult result = SpoolerResult::Failed;
  ipp_t* reply = impl_->Send(request, "/", result);
  // A server without any queue answers "not found".
  if (result == SpoolerResult::NotFound) {
    ippDelete(reply);
    impl_->errorText.clear();
    return SpoolerResult::Done;
  }
  if (result != SpoolerResult::Done) {
    ippDelete(reply);
    return result;
  }

  // The reply holds one printer group per queue, one after the other.
  ipp_attribute_t* attr = ippFirstAttribute(reply);
  while (attr != nullptr) {
    while (attr != nullptr && ippGetGroupTag(attr) != IPP_TAG_PRINTER) attr = ippNextAttribute(reply);
    if (attr == nullptr) break;
    PrintQueue q;
    int type = 0;
    for (; attr != nullptr && ippGetGroupTag(attr) == IPP_TAG_PRINTER; attr = ippNextAttribute(reply)) {
      const char* name = ippGetName(attr);
      if (name == nullptr) break;  // the separator between two printers
      if (std::strcmp(name, "printer-name") == 0) q.name = TextOf(attr);
      if (std::strcmp(name, "device-uri") == 0) q.deviceUri = TextOf(attr);
      if (std::strcmp(name, "printer-state") == 0) q.stopped = ippGetInteger(attr, 0) == IPP_PSTATE_STOPPED;
      if (std::strcmp(name, "printer-state-reasons") == 0) q.holdingNewJobs = HasKeyword(attr, "hold-new-jobs");
      if (std::strcmp(name, "printer-state-message") == 0) q.stateMessage = TextOf(attr);
      if (std::strcmp(name, "printer-type") == 0) type = ippGetInteger(attr, 0);
    }
    if (!q.name.empty() && (type & CUPS_PRINTER_CLASS) == 0) queues.push_back(q);
    if (attr != nullptr) attr = ippNextAttribute(reply);
  }
  ippDelete(reply);
  return SpoolerResult::Done;
}

SpoolerResult Spooler::PauseQueue(const std::string& name, const std::string& message) {
  const SpoolerResult connected = Connect();
  if (connected != SpoolerResult::Done) return connected;
  return impl_->QueueOperation(IPP_OP_PAUSE_PRINTER, name, message);
}

SpoolerResult Spooler::ResumeQueue(const std::string& name) {
  const SpoolerResult connected = Connect();
  if (connected != SpoolerResult::Done) return connected;
  return impl_->QueueOperation(IPP_OP_RESUME_PRINTER, name, std::string());
}

}  // namespace platform
