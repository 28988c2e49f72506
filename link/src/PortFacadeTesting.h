#pragma once
#include <cstdint>
#include <functional>

// Not part of the link interface: the clock of CPortFacade's exchanges,
// replaceable so that a test can let the deadline pass at a chosen moment.
namespace detail {

// Milliseconds on a monotonic count, as platform::TickCountMs gives them.
using ExchangeClock = std::function<std::uint64_t()>;

// Makes every CPortFacade::Transact read its time from clock (empty: the
// system clock again). Call only while no exchange runs.
void SetExchangeClock(ExchangeClock clock);

}  // namespace detail
