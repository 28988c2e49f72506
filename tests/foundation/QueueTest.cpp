/*
 * Checks a byte queue's growth, removal and insertion at both ends, and that the buffers it gives
 * back to the allocator are wiped. The first two tests drive CTRVQueue directly. The third
 * installs a global release observer through the testing header and counts how many released
 * buffers still hold a nonzero byte. The observer must be reset to nullptr afterwards so later
 * tests are not counted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/TRVQueue.h"
#include "foundation/XString.h"
#include "foundation/src/TRVQueueTesting.h"

namespace {

// Copies only the live bytes, from the data start up to GetLength, so contents compare as a vector
// while spare capacity is left out.
std::vector<std::uint8_t> Bytes(const CTRVQueue& q) {
  return {q.GetData(), q.GetData() + q.GetLength()};
}

// Remembers whether every buffer handed back to the allocator was all zero.
int g_released = 0;
int g_dirty = 0;
// Each release is counted once, and counted dirty at its first nonzero byte, so g_dirty never
// exceeds g_released.
void Observe(const std::uint8_t* p, int n) {
  ++g_released;
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) {
      ++g_dirty;
      return;
    }
}

TEST(Queue, GrowsByExactlyTheMissingAmount) {
  CTRVQueue q;
  EXPECT_EQ(64, q.GetCapacity());
  EXPECT_EQ(0, q.Append("x", 0));
  EXPECT_EQ(64, q.GetCapacity());
  std::vector<std::uint8_t> hundred(100, 0xAA);
  EXPECT_EQ(100, q.Append(hundred.data(), 100));
  // Capacity goes from 64 to exactly 100 rather than doubling to 128, and one pushed byte makes it
  // 101.
  EXPECT_EQ(100, q.GetCapacity());
  EXPECT_EQ(100, q.GetLength());
  q.Push(0x01);
  EXPECT_EQ(101, q.GetCapacity());
  q.Reset();
  EXPECT_EQ(0, q.GetLength());
  EXPECT_EQ(8, q.GetCapacity());
}

TEST(Queue, TakePrependPeek) {
  CTRVQueue q;
  q.Append("ABCDE", 5);
  std::uint8_t out[8] = {};
  EXPECT_EQ(2, q.Take(out, 2));
  EXPECT_EQ(0, std::memcmp(out, "AB", 2));
  EXPECT_EQ((std::vector<std::uint8_t>{'C', 'D', 'E'}), Bytes(q));
  EXPECT_EQ(3, q.Take(out, 5));
  EXPECT_EQ(0, q.GetLength());

  q.Append("ABC", 3);
  EXPECT_EQ(0, q.Prepend("XY", 2));
  EXPECT_EQ((std::vector<std::uint8_t>{'X', 'Y', 'A', 'B', 'C'}), Bytes(q));
  // Peek with a count of 0 reports all 5 bytes and leaves the length at 5.
  EXPECT_EQ(5, q.Peek(out, 0));
  EXPECT_EQ(5, q.GetLength());
  EXPECT_EQ(2, q.TakeUpTo(2, out));
  // A count of 0 takes whatever is left: 3 of the 5 bytes.
  EXPECT_EQ(3, q.TakeUpTo(0, out));
  // Everything past the length is zero again.
  for (int i = 0; i < q.GetCapacity(); ++i) EXPECT_EQ(0, q.GetData()[i]);

  q.Append(XStringA("hi"));
  EXPECT_EQ((std::vector<std::uint8_t>{'h', 'i'}), Bytes(q));
}

TEST(Queue, EveryReleasedBufferIsZero) {
  g_released = g_dirty = 0;
  detail::SetQueueReleaseObserver(&Observe);
  {
    CTRVData q;
    std::vector<std::uint8_t> secret(100, 0x5A);
    q.Append(secret.data(), 64);
    q.Append(secret.data(), 36);   // grows: the old buffer is released
    q.Prepend(secret.data(), 10);  // scratch buffer and a new buffer
    q.Reserve(16);
    q.Append(secret.data(), 16);
  }  // destructor
  detail::SetQueueReleaseObserver(nullptr);
  // Growth, the prepend's scratch and replaced buffers, and the destructor give at least four
  // releases, and none may still hold the 0x5A bytes.
  EXPECT_GE(g_released, 4);
  EXPECT_EQ(0, g_dirty);
}

}  // namespace
