/*
 * Loads the print server's client library on first demand and binds the functions the program
 * calls from it, once per process. One mutex-guarded record holds whether loading was tried,
 * whether it succeeded, the bound table and the failure text. LoadCupsClient fills that record on
 * the first call and answers from it afterwards; the test hook resets it so that another file name
 * is loaded.
 */
#include "CupsClient.h"

#include <mutex>

#include "CupsClient_p.h"
#include "platform/DynamicLibrary.h"

namespace platform {

namespace {

struct Loaded {
  std::mutex lock;
  // tried is set before the outcome is known, so a failed load is not retried on every call; only
  // the test hook clears it.
  bool tried = false;  // guarded by lock, as every field below
  bool complete = false;
  CupsClient client;
  std::string error;
  std::string fileName = kCupsClientLibrary;
};

// A function-local static is built on first use with thread-safe initialisation, so the mutex
// exists before any caller locks it.
Loaded& State() {
  static Loaded loaded;
  return loaded;
}

// Looks name up in library and gives it the function's type; false when the
// library lacks it.
template <typename Function>
bool Bind(void* library, const char* name, Function& function, std::string& missing) {
  void* address = LibrarySymbol(library, name);
  function = reinterpret_cast<Function>(address);
  // Only the first missing name is kept, for the error text.
  if (address == nullptr && missing.empty()) missing = name;
  return address != nullptr;
}

bool BindAll(void* library, CupsClient& c, std::string& missing) {
  bool all = true;
  // &= rather than && runs every Bind even after a failure. Each pointer is therefore set (null
  // when absent), and missing names the first absent function in this order.
  all &= Bind(library, "cupsDoRequest", c.cupsDoRequest, missing);
  all &= Bind(library, "cupsEncryption", c.cupsEncryption, missing);
  all &= Bind(library, "cupsHashData", c.cupsHashData, missing);
  all &= Bind(library, "cupsHashString", c.cupsHashString, missing);
  all &= Bind(library, "cupsLastError", c.cupsLastError, missing);
  all &= Bind(library, "cupsLastErrorString", c.cupsLastErrorString, missing);
  all &= Bind(library, "cupsServer", c.cupsServer, missing);
  all &= Bind(library, "cupsSetPasswordCB2", c.cupsSetPasswordCB2, missing);
  all &= Bind(library, "cupsUser", c.cupsUser, missing);
  all &= Bind(library, "httpAssembleURI", c.httpAssembleURI, missing);
  all &= Bind(library, "httpClose", c.httpClose, missing);
  all &= Bind(library, "httpConnect2", c.httpConnect2, missing);
  all &= Bind(library, "httpSetTimeout", c.httpSetTimeout, missing);
  all &= Bind(library, "ippAddString", c.ippAddString, missing);
  all &= Bind(library, "ippAddStrings", c.ippAddStrings, missing);
  all &= Bind(library, "ippDelete", c.ippDelete, missing);
  all &= Bind(library, "ippFirstAttribute", c.ippFirstAttribute, missing);
  all &= Bind(library, "ippGetCount", c.ippGetCount, missing);
  all &= Bind(library, "ippGetGroupTag", c.ippGetGroupTag, missing);
  all &= Bind(library, "ippGetInteger", c.ippGetInteger, missing);
  all &= Bind(library, "ippGetName", c.ippGetName, missing);
  all &= Bind(library, "ippGetString", c.ippGetString, missing);
  all &= Bind(library, "ippNewRequest", c.ippNewRequest, missing);
  all &= Bind(library, "ippNextAttribute", c.ippNextAttribute, missing);
  all &= Bind(library, "ippPort", c.ippPort, missing);
  return all;
}

}  // namespace

const CupsClient* LoadCupsClient(std::string& error) {
  Loaded& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.tried) {
    s.tried = true;
    // The table is emptied before binding, so a fresh load after the test hook leaves no pointers
    // from the earlier file.
    s.client = CupsClient{};
    s.error.clear();
    void* library = LoadSystemLibrary(s.fileName, &s.error);
    std::string missing;
    s.complete = library != nullptr && BindAll(library, s.client, missing);
    // A library that did not load keeps the loader's message. One that loaded but lacks a function
    // gets, for example, "libcups.so.2 has no cupsHashString".
    if (library != nullptr && !s.complete) s.error = s.fileName + " has no " + missing;
  }
  if (s.complete) return &s.client;
  error = s.error;
  return nullptr;
}

namespace detail {

void UseCupsClientLibraryForTest(const std::string& fileName) {
  Loaded& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.fileName = fileName.empty() ? kCupsClientLibrary : fileName;
  s.tried = false;
}

}  // namespace detail

}  // namespace platform
