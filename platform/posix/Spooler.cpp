/*
 * Talks to the CUPS print server over IPP to list print queues and to pause or resume one. The
 * client library is loaded at run time and reached through a CupsClient table. Spooler keeps one
 * Impl holding that table, a single server connection and the text of the last error. Every public
 * operation first calls Connect, which loads the library and connects once and then reuses the
 * connection. Requests go through Impl::Send, which adds the user name, maps the server's status
 * to a SpoolerResult and records its error text.
 */
#include "platform/Spooler.h"

#include <cstring>

#include "CupsClient.h"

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

// A status outside the listed ones, including server errors other than service unavailable, maps
// to Failed.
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

// The first value of the attribute, or "" when the attribute or its value is missing, so queue
// fields never receive a null pointer.
const char* TextOf(const CupsClient& cups, ipp_attribute_t* attr) {
  const char* s = attr != nullptr ? cups.ippGetString(attr, 0, nullptr) : nullptr;
  return s != nullptr ? s : "";
}

// Checks each value of an attribute that may hold many; a missing attribute has none and gives
// false.
bool HasKeyword(const CupsClient& cups, ipp_attribute_t* attr, const char* keyword) {
  const int n = attr != nullptr ? cups.ippGetCount(attr) : 0;
  for (int i = 0; i < n; ++i) {
    const char* s = cups.ippGetString(attr, i, nullptr);
    if (s != nullptr && std::strcmp(s, keyword) == 0) return true;
  }
  return false;
}

}  // namespace

struct Spooler::Impl {
  const CupsClient* cups = nullptr;  // set by the first Connect that loads the library
  // Opened by Connect and closed in ~Impl. It stays nullptr until a connection succeeds, which is
  // how Connect knows to skip its work.
  http_t* http = nullptr;
  // The server's message for the last failed exchange; a successful exchange clears it.
  std::string errorText;

  ~Impl() {
    if (http != nullptr) cups->httpClose(http);
  }

  // Sends a request (the library frees it); the reply or nullptr, with the
  // result of the exchange.
  ipp_t* Send(ipp_t* request, const char* resource, SpoolerResult& result) {
    // Names the calling user on every request, so the server checks that user's rights.
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups->cupsUser());
    ipp_t* reply = cups->cupsDoRequest(http, request, resource);
    // cupsLastError describes the exchange just made. A reply may come back even when the result
    // is not Done, so callers delete it in both cases.
    result = ResultOf(cups->cupsLastError());
    errorText = result == SpoolerResult::Done ? std::string() : std::string(cups->cupsLastErrorString());
    return reply;
  }

  // One of the operations on a single queue, sent to the administration
  // resource as the server wants.
  SpoolerResult QueueOperation(ipp_op_t op, const std::string& name, const std::string& message) {
    char uri[HTTP_MAX_URI];
    const std::string resource = "/printers/" + name;
    cups->httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups->ippPort(),
                          resource.c_str());
    ipp_t* request = cups->ippNewRequest(op);
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    // The state message is sent only when one is given; ResumeQueue always passes none.
    if (!message.empty()) {
      cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "printer-state-message", nullptr, message.c_str());
    }
    SpoolerResult result = SpoolerResult::Failed;
    // Only the status matters here, so the reply is deleted at once.
    cups->ippDelete(Send(request, "/admin/", result));
    return result;
  }
};

Spooler::Spooler() : impl_(std::make_unique<Impl>()) {}

Spooler::~Spooler() = default;

const std::string& Spooler::ErrorText() const {
  return impl_->errorText;
}

SpoolerResult Spooler::Connect() {
  // An existing connection is reused without checking whether the server still holds it open.
  if (impl_->http != nullptr) return SpoolerResult::Done;
  std::string why;
  impl_->cups = LoadCupsClient(why);
  if (impl_->cups == nullptr) {
    impl_->errorText = "the print server's client library cannot be loaded: " + why;
    return SpoolerResult::NoClientLibrary;
  }
  const CupsClient& cups = *impl_->cups;
  // The library keeps its settings per thread: set them on the calling one.
  cups.cupsSetPasswordCB2(NoPassword, nullptr);
  impl_->http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                                  kConnectTimeoutMs, nullptr);
  if (impl_->http == nullptr) {
    impl_->errorText = std::string("no print server at ") + cups.cupsServer() + " (" + cups.cupsLastErrorString() + ")";
    return SpoolerResult::NoServer;
  }
  // The library takes seconds: 30000 ms would become 30.0.
  cups.httpSetTimeout(impl_->http, kRequestTimeoutMs / 1000.0, GiveUp, nullptr);
  impl_->errorText.clear();
  return SpoolerResult::Done;
}

SpoolerResult Spooler::ListQueues(std::vector<PrintQueue>& queues) {
  queues.clear();
  const SpoolerResult connected = Connect();
  if (connected != SpoolerResult::Done) return connected;

  // Limits the reply to the attributes read below.
  static const char* const kWanted[] = {
      "printer-name", "device-uri", "printer-state", "printer-state-reasons", "printer-state-message", "printer-type"};
  const CupsClient& cups = *impl_->cups;
  ipp_t* request = cups.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(sizeof kWanted / sizeof kWanted[0]), nullptr, kWanted);
  SpoolerResult result = SpoolerResult::Failed;
  ipp_t* reply = impl_->Send(request, "/", result);
  // A server without any queue answers "not found".
  if (result == SpoolerResult::NotFound) {
    cups.ippDelete(reply);
    // The "not found" text from the server is cleared so that an empty list does not carry an
    // error.
    impl_->errorText.clear();
    return SpoolerResult::Done;
  }
  if (result != SpoolerResult::Done) {
    cups.ippDelete(reply);
    return result;
  }

  // The reply holds one printer group per queue, one after the other.
  ipp_attribute_t* attr = cups.ippFirstAttribute(reply);
  while (attr != nullptr) {
    while (attr != nullptr && cups.ippGetGroupTag(attr) != IPP_TAG_PRINTER) attr = cups.ippNextAttribute(reply);
    if (attr == nullptr) break;
    PrintQueue q;
    int type = 0;
    for (; attr != nullptr && cups.ippGetGroupTag(attr) == IPP_TAG_PRINTER; attr = cups.ippNextAttribute(reply)) {
      const char* name = cups.ippGetName(attr);
      if (name == nullptr) break;  // the separator between two printers
      if (std::strcmp(name, "printer-name") == 0) q.name = TextOf(cups, attr);
      if (std::strcmp(name, "device-uri") == 0) q.deviceUri = TextOf(cups, attr);
      // Only the stopped state counts; idle and processing both leave stopped false.
      if (std::strcmp(name, "printer-state") == 0) q.stopped = cups.ippGetInteger(attr, 0) == IPP_PSTATE_STOPPED;
      if (std::strcmp(name, "printer-state-reasons") == 0) q.holdingNewJobs = HasKeyword(cups, attr, "hold-new-jobs");
      if (std::strcmp(name, "printer-state-message") == 0) q.stateMessage = TextOf(cups, attr);
      if (std::strcmp(name, "printer-type") == 0) type = cups.ippGetInteger(attr, 0);
    }
    // Classes, which printer-type flags with CUPS_PRINTER_CLASS, and groups without a name are
    // left out, so only real queues are listed.
    if (!q.name.empty() && (type & CUPS_PRINTER_CLASS) == 0) queues.push_back(q);
    // Steps past the separator so the next round begins at the following group.
    if (attr != nullptr) attr = cups.ippNextAttribute(reply);
  }
  cups.ippDelete(reply);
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
