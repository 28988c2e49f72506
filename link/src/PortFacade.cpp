#include "link/PortFacade.h"

#include <algorithm>
#include <utility>

#include "PortFacadeTesting.h"
#include "foundation/TRVQueue.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "port/PortListMng.h"

namespace {
constexpr int kWaitAvailableMs = 10;
constexpr int kIdleSleepMs = 10;
constexpr int kThreadReadTimeoutMs = 10;
constexpr int kDirectReadTimeoutMs = 50;
constexpr int kLocalQueueSize = 64;

detail::ExchangeClock& ExchangeClockSlot() {
  static detail::ExchangeClock clock;
  return clock;
}

// The exchange's clock: the system's, unless a test put its own in place.
std::uint64_t Now() {
  const detail::ExchangeClock& clock = ExchangeClockSlot();
  return clock ? clock() : platform::TickCountMs();
}

CPortListMng& Manager() {
  return *CPortListMng::GetInstance();
}

// How much of the end pattern is matched after byte b, given pos bytes were.
// On a mismatch the match restarts inside what was already seen, so a
// pattern such as 0D 0A is still found in 0D 0D 0A.
int NextEndPosition(const std::uint8_t* pattern, int length, int pos, std::uint8_t b) {
  if (pattern[pos] == b) return pos + 1;
  for (int k = pos; k > 0; --k) {
    // Does pattern[0..k) equal the last k-1 matched bytes followed by b?
    if (pattern[k - 1] != b) continue;
    bool same = true;
    for (int i = 0; i < k - 1 && same; ++i) same = pattern[i] == pattern[pos - (k - 1) + i];
    if (same) return k;
  }
  (void)length;
  return 0;
}
}  // namespace

namespace detail {

void SetExchangeClock(ExchangeClock clock) {
  ExchangeClockSlot() = std::move(clock);
}

}  // namespace detail

CPortFacade::~CPortFacade() {
  if (CPortListMng::HasInstance() && CPortListMng::GetInstance()->PortCount() == 0) {
    CPortListMng::DestroyInstance();
  }
}

bool CPortFacade::Open(int portType, const XStringA& portName) {
  m_portId = Manager().Create(portType, portName);
  if (m_portId == 0) return false;
  Manager().SetConnectMode(m_portId, ConnectModePrinter);
  Manager().SetUseReadThread(m_portId, true);
  Manager().SetUseOverlappedIO(m_portId, true);
  Manager().SetUseWriteNullByte(m_portId, true);
  if (Manager().OpenPort(m_portId, 0) > 0) {
    m_opened = true;
    return true;
  }
  Manager().ClosePort(m_portId, 0);
  Manager().Remove(m_portId, 0);
  return false;
}

bool CPortFacade::Close(int deviceId) {
  if (!m_opened) return true;
  Manager().ClosePort(m_portId, deviceId);
  Manager().Remove(m_portId, deviceId);
  m_opened = false;
  return true;
}

int CPortFacade::Write(const std::uint8_t* bytes, int length, int afterSleepMs, SecretRange secret) {
  if (!m_opened) return 0;
  return Manager().Write(m_portId, bytes, length, afterSleepMs, secret);
}

int CPortFacade::WriteData(int framingType, const std::uint8_t* bytes, int length, int timeoutMs, SecretRange secret) {
  if (!m_opened) return 0;
  (void)framingType;  // type 0, the only one in use, adds no framing
  CTRVQueue data;
  data.Reserve(kLocalQueueSize);
  data.Append(bytes, length);
  // The copy starts where bytes does: the secret's positions hold for it.
  if (timeoutMs >= 0) return Manager().WriteWithin(m_portId, data.GetData(), data.GetLength(), timeoutMs, secret);
  if (secret.Empty()) return Manager().Write(m_portId, data.GetData(), data.GetLength());
  return Manager().Write(m_portId, data.GetData(), data.GetLength(), 0, secret);
}

int CPortFacade::WaitAvailable(int wanted, int deviceId) {
  if (!m_opened) return 0;
  const platform::Deadline until = platform::Deadline::After(kWaitAvailableMs);
  int count = 0;
  for (;;) {
    count = Manager().ReadAvailable(m_portId, deviceId);
    if (wanted > 0 && count >= wanted) break;
    if (until.Expired()) break;
    // Steps of 1 ms; while nothing is waiting a step ends early when the
    // read thread files bytes, so a reply is taken when it arrives.
    if (count > 0) {
      platform::SleepMs(1);
    } else {
      Manager().WaitAvailable(m_portId, deviceId, 1);
    }
  }
  return count;
}

int CPortFacade::Transact(int framingType, const std::uint8_t* cmd, int cmdLen, int timeoutMs, int expectedLen,
                          const std::uint8_t* header, int headerLen, const std::uint8_t* endPattern, int endLen,
                          std::uint8_t* out, int outSize, int deviceId, SecretRange secret) {
  if (m_opened) Manager().Clear(m_portId, deviceId);
  // A printer that does not take the command holds the exchange no longer
  // than its time-out; a command cut short gets no reply worth waiting for.
  if (cmd != nullptr && cmdLen > 0 && WriteData(framingType, cmd, cmdLen, std::max(0, timeoutMs), secret) < cmdLen) {
    return -1;
  }

  const bool useHeader = header != nullptr && headerLen > 0;
  const bool useEnd = endPattern != nullptr && endLen > 0;
  const bool useLength = expectedLen >= 0;
  if (out == nullptr) outSize = 0;
  int collected = 0;
  bool headerFound = !useHeader;
  int headerPos = 0;
  int endPos = 0;
  // Bytes beyond the output area are taken and dropped: the reply is cut,
  // and the rest does not linger for the next exchange (the input is
  // cleared at the end as well).
  auto store = [&](std::uint8_t b) {
    if (collected < outSize) out[collected] = b;
    ++collected;
  };

  const std::uint64_t start = Now();
  const bool threaded = m_opened && Manager().GetUseReadThread(m_portId);
  CTRVQueue local;
  local.Reserve(kLocalQueueSize);
  bool done = false;
  bool expired = false;
  while (!done) {
    if (local.GetLength() == 0) {
      if (!expired && Now() - start >= static_cast<std::uint64_t>(std::max(0, timeoutMs))) {
        // The time is up, but bytes already received belong to the reply:
        // those the port holds now are taken once more, without waiting,
        // and the collection finishes with them.
        expired = true;
        const int waiting = m_opened ? Manager().ReadAvailable(m_portId, deviceId) : 0;
        if (waiting > 0) Manager().Read(m_portId, local, waiting, 0, deviceId);
      }
      if (expired && local.GetLength() == 0) break;
    }
    if (local.GetLength() == 0) {
      const int request = useLength && expectedLen > 0 ? expectedLen : 1;
      if (m_opened) {
        if (threaded) {
          const int waiting = WaitAvailable(request, deviceId);
          if (waiting <= 0) {
            // The 10 ms pause ends early when the read thread files bytes,
            // so a reply is taken the moment it arrives.
            Manager().WaitAvailable(m_portId, deviceId, kIdleSleepMs);
            continue;
          }
          Manager().Read(m_portId, local, waiting, kThreadReadTimeoutMs, deviceId);
        } else {
          Manager().Read(m_portId, local, request, kDirectReadTimeoutMs, deviceId);
        }
      } else {
        platform::SleepMs(kIdleSleepMs);
      }
    }
    if (local.GetLength() == 0) continue;

    std::uint8_t b = 0;
    local.Take(&b, 1);
    if (!headerFound) {
      if (b == header[headerPos]) {
        store(b);
        if (++headerPos >= headerLen) headerFound = true;
      }
      continue;
    }
    store(b);
    if (useEnd) {
      const bool counts = !useLength || collected >= expectedLen;
      endPos = counts ? NextEndPosition(endPattern, endLen, endPos, b) : 0;
      if (endPos >= endLen && (!useLength || collected >= expectedLen)) done = true;
    } else if (!useLength) {
      if (local.GetLength() == 0) done = true;
    } else if (collected >= expectedLen) {
      while (local.GetLength() > 0) {
        local.Take(&b, 1);
        store(b);
      }
      done = true;
    }
  }
  if (m_opened) Manager().Clear(m_portId, deviceId);
  return collected < outSize ? collected : outSize;
}
