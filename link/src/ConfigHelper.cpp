#include "link/ConfigHelper.h"

#include <cstring>

#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/SecureWipe.h"
#include "port/PortListMng.h"

namespace {

// Waits up to 10 ms (1 ms steps, each ended early when the read thread files
// bytes) for a byte of device 0; the count waiting.
int WaitOneByte(CPortListMng& mng, int portId) {
  const platform::Deadline until = platform::Deadline::After(10);
  int available = 0;
  do {
    available = mng.ReadAvailable(portId, 0);
    if (available > 0) break;
    mng.WaitAvailable(portId, 0, 1);
  } while (!until.Expired());
  return available;
}

}  // namespace

XStringA XConfigHelper::Query(std::uint8_t argument, int timeoutMs) {
  CPortListMng& mng = *CPortListMng::GetInstance();
  const std::uint8_t cmd[3] = {0x1D, 0x49, argument};
  std::uint8_t area[kReplyAreaSize] = {};

  mng.Clear(m_portId, 0);
  if (mng.Write(m_portId, cmd, 3) != 3) {
    mng.Clear(m_portId, 0);
    return XStringA();
  }

  // Bytes before the "_" header are dropped; everything from the header up
  // to the NUL is kept. The last byte of the area stays 0, so a reply that
  // overruns the area is cut rather than written past it.
  const bool readThread = mng.GetUseReadThread(m_portId);
  const platform::Deadline until = platform::Deadline::After(timeoutMs);
  int stored = 0;
  bool headerFound = false;
  bool complete = false;
  CTRVQueue queue;
  while (!complete && !until.Expired()) {
    if (queue.GetLength() == 0) {
      if (readThread) {
        if (!mng.IsConnected(m_portId) || WaitOneByte(mng, m_portId) == 0) {
          platform::SleepMs(10);
          continue;
        }
        mng.Read(m_portId, queue, 1, 10, 0);
      } else {
        mng.Read(m_portId, queue, 1, 50, 0);
      }
      if (queue.GetLength() == 0) continue;
    }
    std::uint8_t byte = 0;
    queue.Take(&byte, 1);
    if (!headerFound) {
      if (byte != '_') continue;
      headerFound = true;
    }
    if (byte == 0x00) {
      complete = true;
    } else if (stored < kReplyAreaSize - 1) {
      area[stored++] = byte;
    }
  }
  mng.Clear(m_portId, 0);

  // The text is what the area holds after the header; a reply cut short by
  // the time-out keeps what came.
  XStringA text;
  if (stored > 1) text = XStringA(reinterpret_cast<const char*>(area + 1), stored - 1);
  platform::SecureZero(area, sizeof area);
  return text;
}
