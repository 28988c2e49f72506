#pragma once
#include <cstdint>

// Not part of the byte queue's interface: lets tests look at every buffer as
// it goes back to the allocator, to check that it was wiped.
namespace detail {

using QueueReleaseObserver = void (*)(const std::uint8_t* buffer, int size);
// Called with every queue buffer just before it is freed; nullptr switches it off.
void SetQueueReleaseObserver(QueueReleaseObserver observer);

}  // namespace detail
