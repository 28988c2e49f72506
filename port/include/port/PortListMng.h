#pragma once
#include <cstdint>
#include <list>

#include "foundation/TRVQueue.h"
#include "foundation/XSingleton.h"
#include "foundation/XString.h"
#include "port/PortInterface.h"

// The one entry point to the printer ports. A caller names a port by type
// code and port name string; Create hands back a port id (100 upward, never
// reused while the manager lives) and every other operation is addressed by
// that id. A port name already in use gives the same port (user count), and
// the port is physically opened at the first OpenPort and closed at the last
// ClosePort (open count).
//
// Threading: every operation runs on the thread that owns the device
// connection; the port list is not locked. Operations block at most for the
// time-outs they are given (Read) or the bounded waits of the port (open,
// write, close).
class CPortListMng : public XSingleton<CPortListMng> {
 public:
  CPortListMng();
  ~CPortListMng() override;

  // 0 on failure (empty or invalid name or type, no port class).
  int Create(int portType, const XStringA& portName, int deviceType = 0);
  // Remaining user count; 0 when the port was deleted or not found.
  int Remove(int portId, int deviceId);
  void SetConnectMode(int portId, int mode);
  void SetUseReadThread(int portId, bool use);
  bool GetUseReadThread(int portId);
  void SetUseOverlappedIO(int portId, bool use);
  void SetUseWriteNullByte(int portId, bool use);
  // Open count after the call (at least 1), 0 on failure.
  int OpenPort(int portId, int deviceId);
  // Remaining open count, 0 when really closed, -1 when not found.
  int ClosePort(int portId, int deviceId);
  int Read(int portId, CTRVQueue& queue, int length, int timeoutMs, int deviceId);
  int ReadAvailable(int portId, int deviceId);
  // Waits at most timeoutMs for bytes of deviceId (ends as soon as some are
  // filed); returns ReadAvailable. Without a read thread: sleeps timeoutMs.
  int WaitAvailable(int portId, int deviceId, int timeoutMs);
  int Write(int portId, const std::uint8_t* bytes, int length);
  // The bytes at secret (a PIN) reach the port's dump of written bytes as '*'.
  int Write(int portId, const std::uint8_t* bytes, int length, int afterSleepMs, SecretRange secret = {});
  // As Write, but ending (short) once timeoutMs have passed, waits for room
  // in the device included: an exchange bounds its command by its time-out.
  int WriteWithin(int portId, const std::uint8_t* bytes, int length, int timeoutMs, SecretRange secret = {});
  void Clear(int portId, int deviceId);
  bool IsConnected(int portId);

  // The port with that id, or nullptr; logs "%@ : pPortInterface is NULL"
  // when caller is not empty and no port has the id.
  CPortInterface* SetObject(const XStringA& caller, int portId);
  int PortCount() const { return static_cast<int>(ports_.size()); }
  int NextPortId() const { return nextPortId; }
  bool TraceBinary() const { return traceBinary; }

 private:
  // Trace name (binary dump channel) and kind ("Com", "Net", ...; "" when
  // none) of a port type code.
  static const char* TraceNameOf(int portType);
  static const char* KindOf(int portType);
  // The port object for a type code and name, or nullptr when there is none.
  CPortInterface* NewPort(int portType, const XStringA& portName);
  static bool UsesDriverPort(const XStringA& portName);
  static int TraceLevelWithMarker(int base);

  int nextPortId = 100;
  int traceLevel = 0;
  bool traceBinary = false;
  std::list<CPortInterface*> ports_;  // owned; newest first
};
