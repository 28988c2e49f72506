/*
 * Checks that SocketResultName gives every SocketResult its own non-empty name other than
 * "unknown", and that a value past the last result gets "unknown".
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Socket.h"

namespace {

using platform::SocketResult;

// Trace lines tell failures apart by these words: each result has its own.
TEST(SocketResultName, EveryResultHasADistinctName) {
  std::set<std::string> seen;
  // Walking 0..Other relies on the results being numbered from zero without gaps, with Other last.
  for (int i = 0; i <= static_cast<int>(SocketResult::Other); ++i) {
    const char* name = platform::SocketResultName(static_cast<SocketResult>(i));
    ASSERT_NE(name, nullptr) << i;
    EXPECT_STRNE(name, "") << i;
    EXPECT_STRNE(name, "unknown") << i;
    EXPECT_TRUE(seen.insert(name).second) << "name used twice: " << name;
  }
  EXPECT_STREQ(platform::SocketResultName(SocketResult::Ok), "ok");
  EXPECT_STREQ(platform::SocketResultName(SocketResult::ConnReset), "connection reset");
  EXPECT_STREQ(platform::SocketResultName(static_cast<SocketResult>(static_cast<int>(SocketResult::Other) + 1)),
               "unknown");
}

}  // namespace
