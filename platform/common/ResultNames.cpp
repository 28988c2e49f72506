// The words for the results of device and socket calls: the same on every
// system, so that log lines read alike.
#include "platform/IoStatus.h"
#include "platform/Socket.h"

namespace platform {

// Each named result has its own word, which is shared by every system.
const char* IoResultName(IoResult result) {
  switch (result) {
    case IoResult::Ok:
      return "ok";
    case IoResult::TimedOut:
      return "timed out";
    case IoResult::Cancelled:
      return "cancelled";
    case IoResult::Gone:
      return "gone";
    case IoResult::Busy:
      return "busy";
    case IoResult::Denied:
      return "denied";
    case IoResult::NotFound:
      return "not found";
    case IoResult::Failed:
      return "failed";
  }
  // Reached only for a value outside the named results, such as one made by a cast.
  return "unknown";
}

// Follows the same pattern as IoResultName, with "unknown" for an unnamed value.
const char* SocketResultName(SocketResult result) {
  switch (result) {
    case SocketResult::Ok:
      return "ok";
    case SocketResult::WouldBlock:
      return "would block";
    case SocketResult::InProgress:
      return "in progress";
    case SocketResult::TimedOut:
      return "timed out";
    case SocketResult::ConnReset:
      return "connection reset";
    case SocketResult::NotSocket:
      return "not a socket";
    case SocketResult::Refused:
      return "connection refused";
    case SocketResult::Closed:
      return "closed by the peer";
    case SocketResult::NotConnected:
      return "not connected";
    case SocketResult::Other:
      return "other error";
  }
  return "unknown";
}

}  // namespace platform
