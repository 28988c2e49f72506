#pragma once
// Not part of the platform interface: the print server's client library,
// loaded when a queue is first looked at rather than with the program, since
// only the open of a COM or LPT port asks for queues.
#include <cups/cups.h>

#include <string>

namespace platform {

// The functions of the client library the spooler (and the digest) calls, with the types its
// header gives them.
struct CupsClient {
  decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
  decltype(&::cupsEncryption) cupsEncryption = nullptr;
  decltype(&::cupsHashData) cupsHashData = nullptr;
  decltype(&::cupsHashString) cupsHashString = nullptr;
  decltype(&::cupsLastError) cupsLastError = nullptr;
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
  decltype(&::cupsServer) cupsServer = nullptr;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = nullptr;
  decltype(&::cupsUser) cupsUser = nullptr;
  decltype(&::httpAssembleURI) httpAssembleURI = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::httpConnect2) httpConnect2 = nullptr;
  decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
  decltype(&::ippAddString) ippAddString = nullptr;
  decltype(&::ippAddStrings) ippAddStrings = nullptr;
  decltype(&::ippDelete) ippDelete = nullptr;
  decltype(&::ippFirstAttribute) ippFirstAttribute = nullptr;
  decltype(&::ippGetCount) ippGetCount = nullptr;
  decltype(&::ippGetGroupTag) ippGetGroupTag = nullptr;
  decltype(&::ippGetInteger) ippGetInteger = nullptr;
  decltype(&::ippGetName) ippGetName = nullptr;
  decltype(&::ippGetString) ippGetString = nullptr;
  decltype(&::ippNewRequest) ippNewRequest = nullptr;
  decltype(&::ippNextAttribute) ippNextAttribute = nullptr;
  decltype(&::ippPort) ippPort = nullptr;
};

// The file name the client library is loaded by (its soname).
inline constexpr const char* kCupsClientLibrary = "libcups.so.2";

// The client library's functions, loaded on the first call and kept for the
// process; later calls give the same answer without loading again. nullptr
// when the library is not installed, cannot be loaded or lacks one of the
// functions: error then receives why. Blocks only for the loader's file
// reads, the first time; any thread may call it.
const CupsClient* LoadCupsClient(std::string& error);

}  // namespace platform
