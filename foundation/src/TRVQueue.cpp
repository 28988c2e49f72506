/*
 * Implements the byte queue over one calloc'd buffer of capacity_ bytes holding length_ bytes at
 * the front. Every buffer comes from NewZeroed and leaves through WipeAndFree, which zeroes it and
 * reports it to an optional test observer first. Reserve discards the contents, so Grow and
 * Prepend copy bytes out before replacing a buffer. Take and Clear zero the bytes they free, so
 * the tail stays zero.
 */
#include "foundation/TRVQueue.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "TRVQueueTesting.h"
#include "foundation/XString.h"
#include "platform/SecureWipe.h"

namespace {

// Called with each released buffer just before it is freed; null means no call.
std::atomic<detail::QueueReleaseObserver> g_observer{nullptr};

std::uint8_t* NewZeroed(int n) {
  // A request of zero or less still allocates one byte, so a non-null pointer comes back even for
  // n <= 0.
  auto* p = static_cast<std::uint8_t*>(std::calloc(n > 0 ? static_cast<std::size_t>(n) : 1, 1));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Every buffer is wiped before it goes back to the allocator.
void WipeAndFree(std::uint8_t* p, int n) {
  if (p == nullptr) return;
  platform::SecureZero(p, static_cast<std::size_t>(n));
  if (auto obs = g_observer.load()) obs(p, n);
  std::free(p);
}

}  // namespace

void detail::SetQueueReleaseObserver(QueueReleaseObserver observer) {
  g_observer = observer;
}

CTRVQueue::CTRVQueue() : data_(NewZeroed(64)), length_(0), capacity_(64) {}

CTRVQueue::CTRVQueue(const CTRVQueue& other)
    : data_(NewZeroed(other.capacity_)), length_(other.length_), capacity_(other.capacity_) {
  if (length_ > 0) std::memcpy(data_, other.data_, length_);
}

CTRVQueue& CTRVQueue::operator=(const CTRVQueue& other) {
  if (this == &other) return *this;
  // Reserve frees the old buffer first, so this is a fresh zeroed buffer as large as other's.
  Reserve(other.capacity_);
  if (other.length_ > 0) std::memcpy(data_, other.data_, other.length_);
  length_ = other.length_;
  return *this;
}

CTRVQueue::~CTRVQueue() {
  Release();
}

void CTRVQueue::Release() {
  WipeAndFree(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

// Old contents are wiped and lost; length becomes 0 through Release.
void CTRVQueue::Reserve(int n) {
  Release();
  data_ = NewZeroed(n);
  capacity_ = n > 0 ? n : 0;
}

void CTRVQueue::Grow(int k) {
  if (data_ == nullptr) {
    Reserve(static_cast<int>(length_) + k);
    return;
  }
  // A fresh zeroed buffer of exactly length + k; the old one is wiped. (An
  // in-place reallocation could not wipe a block the allocator moved.)
  int newCapacity = static_cast<int>(length_) + k;
  std::uint8_t* p = NewZeroed(newCapacity);
  if (length_ > 0) std::memcpy(p, data_, length_);
  WipeAndFree(data_, capacity_);
  data_ = p;
  capacity_ = newCapacity;
}

int CTRVQueue::Append(const void* bytes, int n) {
  if (bytes == nullptr || n <= 0) return 0;
  // Growth is exact: length 60, capacity 64 and n 10 give a 70-byte buffer.
  if (capacity_ < static_cast<int>(length_) + n) Grow(n);
  std::memcpy(data_ + length_, bytes, static_cast<std::size_t>(n));
  length_ += static_cast<unsigned>(n);
  return n;
}

int CTRVQueue::Append(const XStringA& text) {
  return Append(text.c_str(), text.GetLength() / XStringA::CharSize());
}

int CTRVQueue::Push(std::uint8_t byte) {
  return Append(&byte, 1);
}

int CTRVQueue::Prepend(const void* bytes, int n) {
  if (bytes == nullptr || n <= 0) return 0;
  int total = static_cast<int>(length_) + n;
  // The joined bytes are built in scratch first because Reserve below would wipe data_.
  std::uint8_t* scratch = NewZeroed(total);
  std::memcpy(scratch, bytes, static_cast<std::size_t>(n));
  if (length_ > 0) std::memcpy(scratch + n, data_, length_);
  if (capacity_ < total) Reserve(total);
  std::memcpy(data_, scratch, static_cast<std::size_t>(total));
  length_ = static_cast<unsigned>(total);
  WipeAndFree(scratch, total);
  return 0;
}

int CTRVQueue::Take(void* destination, int n) {
  if (n <= 0 || data_ == nullptr) return 0;
  if (length_ < static_cast<unsigned>(n)) {
    int all = static_cast<int>(length_);
    if (destination != nullptr && all > 0) std::memcpy(destination, data_, length_);
    // Asking for more than is held drains the queue: with 5 held, n 8 returns 5.
    platform::SecureZero(data_, static_cast<std::size_t>(capacity_));
    length_ = 0;
    return all;
  }
  if (destination != nullptr) std::memcpy(destination, data_, static_cast<std::size_t>(n));
  std::memmove(data_, data_ + n, length_ - static_cast<unsigned>(n));
  length_ -= static_cast<unsigned>(n);
  // The n bytes vacated at the end are zeroed, keeping the area past length zero.
  platform::SecureZero(data_ + length_, static_cast<std::size_t>(n));
  return n;
}

int CTRVQueue::TakeUpTo(int n, void* destination) {
  if (n <= 0 || static_cast<unsigned>(n) > length_) n = static_cast<int>(length_);
  return Take(destination, n);
}

int CTRVQueue::Peek(void* destination, int n) const {
  if (n <= 0 || static_cast<unsigned>(n) > length_) n = static_cast<int>(length_);
  if (destination != nullptr && n > 0) std::memcpy(destination, data_, static_cast<std::size_t>(n));
  return n;
}

void CTRVQueue::Clear() {
  if (data_ != nullptr) platform::SecureZero(data_, length_);
  length_ = 0;
}

void CTRVQueue::Reset() {
  // Replaces the buffer with an empty 8-byte one, wiping the old.
  Reserve(8);
}
