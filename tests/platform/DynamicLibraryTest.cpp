#include <gtest/gtest.h>

#include <string>

#include "platform/DynamicLibrary.h"

namespace {

TEST(LoadLibraryAt, RefusesNamesThatWouldUseTheSearchPath) {
  std::string error;
  EXPECT_EQ(platform::LoadLibraryAt("libc.so.6", &error), nullptr);
  EXPECT_NE(error.find("absolute"), std::string::npos);
  EXPECT_EQ(platform::LoadLibraryAt("/nonexistent/German.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
