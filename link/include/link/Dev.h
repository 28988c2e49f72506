#pragma once
#include <cstdint>

#include "link/ConnectionSettings.h"
#include "link/PortFacade.h"

// The one object through which the tools talk to a printer: holds the
// communication settings, opens the port through the port list manager and
// runs the request-and-reply exchange. Every operation runs on the caller's
// thread and blocks at most for the time-out it is given.
class CDev {
 public:
  CDev();
  virtual ~CDev();
  CDev(const CDev&) = delete;
  CDev& operator=(const CDev&) = delete;

  // True when the port opened; false leaves the connection closed.
  [[nodiscard]] bool Open();
  bool Close();
  bool IsOpen() const { return m_open; }

  // Writes cmd (nothing when cmd is null or cmdLen is 0), then collects the
  // reply until header, end pattern or time-out; at most outSize bytes go to
  // out, longer replies are cut and the rest drained. Bytes received by the
  // time-out are taken in full. Returns the bytes placed in out, or -1 when
  // the command could not be written whole (a printer that takes nothing
  // holds the call no longer than the time-out). Here and in Write, the
  // bytes of cmd at secret (a PIN) reach the dump of written bytes as '*'.
  int Transact(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header, int headerLen,
               const std::uint8_t* endPattern, int endLen, std::uint8_t* out, int outSize, SecretRange secret = {});
  // As Transact, also complete once expectedLen bytes have arrived (-1: no length).
  int TransactExpect(const std::uint8_t* cmd, int cmdLen, int timeoutMs, const std::uint8_t* header, int headerLen,
                     const std::uint8_t* endPattern, int endLen, int expectedLen, std::uint8_t* out, int outSize,
                     SecretRange secret = {});
  // Bytes written.
  int Write(const std::uint8_t* bytes, int len, SecretRange secret = {});

  CPortFacade m_portFacade;
  bool m_open = false;
  // Written by their owners before Open: the identification service's
  // ApplySettings, or the main window for the File Transfer window.
  ConnectionSettings m_settings;
};
