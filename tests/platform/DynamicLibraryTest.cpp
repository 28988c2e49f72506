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

// A library of the system by its file name alone: found where the system
// keeps its libraries; a name with a folder is no such name.
TEST(LoadSystemLibrary, TakesFileNamesOnlyAndFindsTheirFunctions) {
  std::string error;
  void* c = platform::LoadSystemLibrary("libc.so.6", &error);
  ASSERT_NE(c, nullptr) << error;
  EXPECT_NE(platform::LibrarySymbol(c, "strlen"), nullptr);
  EXPECT_EQ(platform::LibrarySymbol(c, "no_such_function_here"), nullptr);
  EXPECT_EQ(platform::LibrarySymbol(nullptr, "strlen"), nullptr);

  for (const char* name : {"/lib/x86_64-linux-gnu/libc.so.6", "./libc.so.6", ""}) {
    error.clear();
    EXPECT_EQ(platform::LoadSystemLibrary(name, &error), nullptr) << name;
    EXPECT_NE(error.find("not a library file name"), std::string::npos) << name;
  }
  error.clear();
  EXPECT_EQ(platform::LoadSystemLibrary("libvelmara-none.so.1", &error), nullptr);
  EXPECT_NE(error.find("libvelmara-none.so.1"), std::string::npos) << error;
}

}  // namespace
