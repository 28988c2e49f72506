#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/RegHelper.h"
#include "foundation/Registry.h"
#include "foundation/WinHelper.h"
#include "foundation/src/WinHelperTesting.h"
#include "platform/SettingsStore.h"
#include "tests/support/StoreBlockers.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kKey = "Software\\Trovane\\Velmara";

class Store : public ::testing::Test {
 protected:
  int RunPeer(const char* verb) {
    std::string cmd = std::string(REGISTRY_PEER) + " " + verb;
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TestEnv env_{"reg"};
};

TEST_F(Store, ValuesCrossProcesses) {
  ASSERT_EQ(0, RunPeer("write"));
  std::uint32_t baud = 0;
  XStringA port;
  EXPECT_TRUE(ReadRegDword(kKey, "uBaudrate", baud));
  EXPECT_EQ(9600u, baud);
  EXPECT_TRUE(ReadRegString(kKey, "UPORT", port));  // names ignore case
  EXPECT_STREQ("COM7", port.c_str());
  XStringA multi;
  EXPECT_TRUE(CRegHelper::GetString(kKey, "Multi", multi));
  EXPECT_STREQ("a\nb\n", multi.c_str());

  ASSERT_TRUE(WriteRegDword(kKey, "uDatabit", 7));
  ASSERT_TRUE(WriteRegString(kKey, "uPort", "COM9"));
  EXPECT_EQ(0, RunPeer("check"));
}

// A descriptor of the store's files opened and closed elsewhere in this
// process (a file dialog looking into the folder does that) takes nothing
// from the store: another process writes between our writes, and every
// value is kept, for both processes.
TEST_F(Store, CloseOfAnotherDescriptorLosesNothing) {
  const std::string path = env_.StorePath();
  auto touch = [&path] {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"}) {
      const int fd = ::open((path + suffix).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  };
  ASSERT_TRUE(WriteRegDword(kKey, "a1", 1));
  touch();
  ASSERT_EQ(0, RunPeer("put b1"));
  ASSERT_TRUE(WriteRegDword(kKey, "a2", 1));
  touch();
  ASSERT_EQ(0, RunPeer("put b2"));
  ASSERT_TRUE(WriteRegDword(kKey, "a3", 1));
  EXPECT_EQ(0, RunPeer("has a1 a2 a3 b1 b2"));
  env_.ReopenStore();
  for (const char* name : {"a1", "a2", "a3", "b1", "b2"}) {
    std::uint32_t n = 0;
    EXPECT_TRUE(ReadRegDword(kKey, name, n) && n == 1) << name;
  }
}

TEST_F(Store, TypeChecksOfTheReadHelpers) {
  auto& store = platform::SettingsStore::Machine();
  ASSERT_TRUE(WriteRegString(kKey, "Text", "115200"));
  const std::uint8_t eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(store.SetValue(kKey, "Quad", platform::ValueType::Number64, eight, 8));
  ASSERT_TRUE(store.SetValue(kKey, "Empty", platform::ValueType::Text, "", 0));
  const char holes[] = "a\0\0b\0";
  ASSERT_TRUE(store.SetValue(kKey, "Holes", platform::ValueType::MultiText, holes, sizeof holes));

  std::uint32_t n = 99;
  EXPECT_FALSE(ReadRegDword(kKey, "Text", n));  // a text is no 32-bit number
  EXPECT_EQ(0u, n);
  n = 99;
  EXPECT_FALSE(ReadRegDword(kKey, "Quad", n));
  EXPECT_EQ(0u, n);
  EXPECT_FALSE(ReadRegDword(kKey, "Missing", n));
  EXPECT_FALSE(ReadRegDword("Software\\Nowhere", "Text", n));

  XStringA s("keep");
  EXPECT_FALSE(ReadRegString(kKey, "Missing", s));
  EXPECT_STREQ("keep", s.c_str());
  EXPECT_FALSE(ReadRegString(kKey, "Quad", s));
  EXPECT_STREQ("keep", s.c_str());
  EXPECT_FALSE(ReadRegString(kKey, "Empty", s));
  EXPECT_STREQ("", s.c_str());

  int number = -1;
  EXPECT_TRUE(CRegHelper::GetNumber(kKey, "Quad", number));
  EXPECT_EQ(1, number);
  EXPECT_FALSE(CRegHelper::GetNumber(kKey, "Text", number));
  XStringA multi;
  EXPECT_TRUE(CRegHelper::GetString(kKey, "Holes", multi));
  EXPECT_STREQ("a\n", multi.c_str());
  EXPECT_EQ(static_cast<unsigned>(platform::ValueType::None),
            CRegHelper::GetValueType("Software\\Nowhere", "x", false));
  EXPECT_EQ(static_cast<unsigned>(platform::ValueType::Text), CRegHelper::GetValueType(kKey, "Text", true));
}

TEST_F(Store, KeysSubKeysAndDeletion) {
  auto& store = platform::SettingsStore::Machine();
  ASSERT_TRUE(WriteRegString("Software\\Trovane\\Velmara\\NV\\image001", "Path", "a,b.png"));
  ASSERT_TRUE(WriteRegString("Software\\Trovane\\Velmara\\NV\\image002", "Path", "c.png"));
  ASSERT_TRUE(WriteRegString("Software\\Trovane\\Velmara\\NV_other", "Path", "x"));
  EXPECT_EQ((std::vector<std::string>{"image001", "image002"}), store.SubKeys("software\\trovane\\velmara\\nv"));
  EXPECT_TRUE(store.DeleteKey("Software\\Trovane\\Velmara\\NV"));
  EXPECT_FALSE(store.KeyExists("Software\\Trovane\\Velmara\\NV\\image001"));
  EXPECT_TRUE(store.KeyExists("Software\\Trovane\\Velmara\\NV_other"));
  EXPECT_TRUE(store.KeyExists("Software\\Trovane"));
  EXPECT_TRUE(store.IsWritable());
}

TEST_F(Store, UnopenableStoreFailsCleanly) {
  env_.ReopenStore((env_.Dir() / "missing-folder" / "deeper" / "r.db").string());
  std::uint32_t n = 5;
  EXPECT_FALSE(WriteRegDword(kKey, "x", 1));
  EXPECT_FALSE(ReadRegDword(kKey, "x", n));
  EXPECT_EQ(0u, n);
  EXPECT_FALSE(platform::SettingsStore::Machine().IsWritable());
}

// Every value under kKey as "name=type:bytes", in name order.
std::vector<std::string> Snapshot() {
  auto& store = platform::SettingsStore::Machine();
  std::vector<std::string> out;
  for (const std::string& name : store.ValueNames(kKey)) {
    platform::StoredValue v;
    EXPECT_TRUE(store.QueryValue(kKey, name, v));
    out.push_back(name + "=" + std::to_string(static_cast<unsigned>(v.type)) + ":" +
                  std::string(v.data.begin(), v.data.end()));
  }
  return out;
}

// A group is written in order, a missing value's deletion included; and
// when the store cannot take it (another process holds it past the wait, a
// file this user may only read, a disk that is full) none of it is written
// and the store stays as it was, still readable.
TEST_F(Store, GroupIsWrittenWholeOrNotAtAll) {
  ASSERT_TRUE(WriteRegDword(kKey, "Count", 2));
  ASSERT_TRUE(WriteRegString(kKey, "image001", "a.png,000"));
  ASSERT_TRUE(WriteRegString(kKey, "image002", "b.png,000"));
  ASSERT_TRUE(WriteRegString("Software\\Trovane\\Velmara\\Old\\Deeper", "x", "y"));
  RegValueGroup group(kKey);
  group.Delete("Count");
  for (const char* name : {"image001", "image002", "image003"}) group.Delete(name);
  group.SetString("image001", "c.png,040");
  group.SetDword("Count", 1);
  const std::vector<std::string> before = Snapshot();

  {
    StoreLockHolder other(env_.StorePath());
    ASSERT_TRUE(other.Held());
    EXPECT_FALSE(group.Write());
    EXPECT_FALSE(WriteRegDword(kKey, "Single", 1));  // a single value is not written without the lock either
  }
  EXPECT_EQ(Snapshot(), before);
  {
    ScopedFileUser nobody;
    ASSERT_TRUE(nobody.Active());
    env_.ReopenStore();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(group.Write());
    EXPECT_FALSE(platform::SettingsStore::Machine().IsWritable());
  }
  env_.ReopenStore();
  EXPECT_EQ(Snapshot(), before);
  {
    // A value larger than the file may still grow fills the disk halfway
    // through the group.
    const auto size = static_cast<rlim_t>(fs::file_size(env_.StorePath()));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = old;
    full.rlim_cur = size + 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    RegValueGroup large(kKey);
    large.Delete("image002");
    large.SetString("Big", XStringA(std::string(256 * 1024, 'x').c_str()));
    const bool written = large.Write();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
  }
  env_.ReopenStore();
  EXPECT_EQ(Snapshot(), before);

  ASSERT_TRUE(group.Write());
  EXPECT_EQ(Snapshot(), (std::vector<std::string>{"Count=4:" + std::string("\x01\0\0\0", 4),
                                                  "image001=1:" + std::string("c.png,040\0", 10)}));
  // Whole keys go in a group too, with everything below them.
  std::vector<platform::StoreChange> changes(2);
  changes[0] = {platform::StoreChange::Kind::DeleteKey, "Software\\Trovane\\Velmara\\Old", "", {}};
  changes[1] = {platform::StoreChange::Kind::SetValue, "Software\\Trovane\\Velmara\\New", "n",
                platform::EncodeNumber32(7)};
  ASSERT_TRUE(platform::SettingsStore::Machine().Apply(changes));
  EXPECT_FALSE(platform::SettingsStore::Machine().KeyExists("Software\\Trovane\\Velmara\\Old\\Deeper"));
  std::uint32_t n = 0;
  EXPECT_TRUE(ReadRegDword("Software\\Trovane\\Velmara\\New", "n", n));
  EXPECT_EQ(n, 7u);
}

TEST(WinHelper, GenerationAndFiles) {
  EXPECT_EQ(CWinHelper::kOsNotRecognised, CWinHelper::CheckOS());
  EXPECT_EQ(CWinHelper::kOsNotRecognised, CWinHelper::GetOsGeneration());
  // A 6.2 workstation whose registry holds major 10.
  EXPECT_EQ(2019, detail::CorrectOsGeneration(2015, 10, 0));
  EXPECT_EQ(2018, detail::CorrectOsGeneration(2014, 10, 0));
  EXPECT_EQ(2017, detail::CorrectOsGeneration(2015, 6, 3));
  EXPECT_EQ(2015, detail::CorrectOsGeneration(2015, 5, 1));

  // Relative names are looked up beside the program, whatever the current folder.
  XStringA self = CWinHelper::GetModuleDirectory();
  fs::path cwd = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  EXPECT_TRUE(CWinHelper::FileExists("foundation_tests", true));
  EXPECT_FALSE(CWinHelper::FileExists("foundation_tests", false));
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(fs::path(self.Str()) / "foundation_tests"));
}

TEST(WinHelper, RunElevatedPassesArgumentsWithoutAShell) {
  fs::path dir = fs::temp_directory_path() / ("velmara-run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // In a shell ";" would start a second command; here it is part of one file name.
  XStringA args;
  args.Format("\"%s/a b;touch c\" %s/d", dir.c_str(), dir.c_str());
  EXPECT_EQ(0, CWinHelper::RunElevated("/tmp", "/usr/bin/touch", args));
  EXPECT_TRUE(fs::exists(dir / "a b;touch c"));
  EXPECT_TRUE(fs::exists(dir / "d"));
  EXPECT_FALSE(fs::exists(dir / "c"));
  fs::remove_all(dir);
  EXPECT_NE(0, CWinHelper::RunElevated("", "/nonexistent/program", ""));
}

}  // namespace
