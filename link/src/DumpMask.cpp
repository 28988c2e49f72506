/*
 * Turns off a port's trace dump channel while secret bytes are written, then registers the channel
 * again with its saved level, name and folder.
 */
#include "link/DumpMask.h"

#include <vector>

#include "foundation/TraceLog.h"
#include "platform/SecureWipe.h"
#include "port/PortListMng.h"

CDumpMask::CDumpMask(int portId) : m_channel(portId + kTraceDumpOffset) {
  // There is nothing to pause for a port id of 0 or below, an unregistered channel or a missing
  // port list manager; m_paused then stays false.
  if (portId <= 0 || !CTraceLog::IsRegistered(m_channel) || !CPortListMng::HasInstance()) return;
  CPortInterface* port = CPortListMng::GetInstance()->SetObject(XStringA(), portId);
  if (port == nullptr) return;
  m_portType = port->portType;
  m_level = CTraceLog::LevelOf(m_channel);
  m_folder = CTraceLog::Folder();
  CTraceLog::Unregister(m_channel);
  m_paused = true;
}

CDumpMask::~CDumpMask() {
  Restore();
}

void CDumpMask::Restore() {
  if (!m_paused) return;
  m_paused = false;
  CTraceLog::Register(m_channel, m_level, CPortListMng::TraceNameOf(m_portType), m_folder);
}

void CDumpMask::DumpMasked(const std::uint8_t* bytes, int length, int secretOffset, int secretLength) {
  if (!m_paused) return;
  // The channel is registered again first, so the masked copy below reaches the dump.
  Restore();
  if (bytes == nullptr || length <= 0) return;
  std::vector<std::uint8_t> copy(bytes, bytes + length);
  // Only indices inside both the secret range and the data are masked: offset 3 and length 4 on 10
  // bytes masks indices 3 to 6, and a negative offset masks nothing.
  for (int i = secretOffset; i >= 0 && i < secretOffset + secretLength && i < length; ++i) {
    copy[static_cast<std::size_t>(i)] = '*';
  }
  CTraceLog::Dump(m_channel, copy.data(), length);
  // The copy is wiped after dumping.
  platform::SecureZero(copy.data(), copy.size());
}
