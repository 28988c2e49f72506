/*
 * Tests the Windows settings store, which keeps its values in the registry. The machine store with
 * no path is HKEY_LOCAL_MACHINE, and the registry helpers write there. A path that starts with a
 * registry root roots a store at that key. Any other text names a private store apart from the
 * machine's. RawQuery reads the registry directly, past the store, to show the type and bytes the
 * store really wrote. The PrivateRoot fixture roots a store at a test key and removes that whole
 * tree after each test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "SettingsStore_p.h"
#include "foundation/Registry.h"
#include "foundation/XString.h"
#include "platform/SettingsStore.h"
#include "platform/StoredValue.h"
#include "tests/support/ScopedEnv.h"

namespace {

using platform::SettingsStore;
using platform::StoredValue;
using platform::ValueType;
using Change = platform::StoreChange;

// The value as the registry itself holds it, read past the store.
bool RawQuery(HKEY hive, const wchar_t* key, const wchar_t* name, DWORD& type, std::vector<unsigned char>& data) {
  // The first call, with no buffer, only asks for the size; the second fills a buffer of that
  // size. RRF_NOEXPAND keeps %NAME% unexpanded, and RRF_RT_ANY accepts every type.
  DWORD size = 0;
  if (::RegGetValueW(hive, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.assign(size, 0);
  return ::RegGetValueW(hive, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) == ERROR_SUCCESS;
}

// Builds a value straight from bytes, so the test sets exactly what is stored, terminating zero
// included.
StoredValue Raw(ValueType type, const std::string& bytes) {
  return StoredValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// The program's own store is the registry under HKEY_LOCAL_MACHINE, at the
// key the program names; the registry helpers write there.
TEST(RegistryStore, MachineStoreIsHklmSoftwareTrovaneVelmara) {
  // With VELMARA_REGISTRY unset for this scope and an empty path, the machine store is reopened on
  // the registry rather than on a file.
  const ScopedEnv unset("VELMARA_REGISTRY", std::nullopt);
  platform::detail::ReopenMachineStore("");
  SettingsStore& store = SettingsStore::Machine();
  EXPECT_EQ(store.Path(), "HKEY_LOCAL_MACHINE");
  ASSERT_TRUE(store.IsOpen());
  EXPECT_TRUE(store.IsWritable());

  // The helpers take a key relative to the hive; the raw reads below find the values under
  // HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(WriteRegDword("Software\\Trovane\\Velmara", "WindowsStageNumber", 4711u));
  ASSERT_TRUE(WriteRegString("Software\\Trovane\\Velmara", "WindowsStageText", XStringA("COM7")));
  DWORD type = 0;
  std::vector<unsigned char> data;
  ASSERT_TRUE(RawQuery(HKEY_LOCAL_MACHINE, L"Software\\Trovane\\Velmara", L"WindowsStageNumber", type, data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  ASSERT_EQ(data.size(), 4u);
  // A DWORD is stored little-endian: 4711 is 0x1267, so data[0] is 0x67 and data[1] 0x12; the two
  // low bytes suffice below 65536.
  EXPECT_EQ(data[0] | (data[1] << 8), 4711);
  ASSERT_TRUE(RawQuery(HKEY_LOCAL_MACHINE, L"Software\\Trovane\\Velmara", L"WindowsStageText", type, data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // REG_SZ data is UTF-16 ending in a zero, where the wstring stops.
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), L"COM7");

  std::uint32_t number = 0;
  XStringA text;
  EXPECT_TRUE(ReadRegDword("Software\\Trovane\\Velmara", "WindowsStageNumber", number));
  EXPECT_EQ(number, 4711u);
  EXPECT_TRUE(ReadRegString("Software\\Trovane\\Velmara", "WindowsStageText", text));
  EXPECT_EQ(text.Str(), "COM7");
  // Cleans the real machine key; the second delete in other case shows key and value names match
  // without regard to case.
  EXPECT_TRUE(store.DeleteValue("Software\\Trovane\\Velmara", "WindowsStageNumber"));
  EXPECT_TRUE(store.DeleteValue("software\\trovane\\velmara", "windowsstagetext"));
}

// The store is rooted at a test key of HKEY_LOCAL_MACHINE, and TearDown deletes its whole tree so
// runs do not see each other's values.
class PrivateRoot : public ::testing::Test {
 protected:
  void TearDown() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Trovane\\VelmaraTest"); }
  SettingsStore store_{"HKEY_LOCAL_MACHINE\\Software\\Trovane\\VelmaraTest"};
};

// Every type keeps its bytes and its type; texts are UTF-16 in the registry,
// so other programs read them, and UTF-8 in the program.
TEST_F(PrivateRoot, EveryTypeRoundTripsAndIsListed) {
  const std::string key = "Software\\Trovane\\Velmara";
  // Each case holds the value given to the store and the registry type it must land as; the
  // expandable text carries its terminating zero, 9 bytes.
  const struct {
    const char* name;
    StoredValue value;
    DWORD registryType;
  } cases[] = {
      {"Text", platform::EncodeText("Caf\xC3\xA9 \xE3\x83\x97"), REG_SZ},
      {"Expand", Raw(ValueType::ExpandText, std::string("%TEMP%\\x\0", 9)), REG_EXPAND_SZ},
      {"Binary", Raw(ValueType::Binary, std::string("\x00\xFF\x10\x00", 4)), REG_BINARY},
      {"Number32", platform::EncodeNumber32(0xDEADBEEFu), REG_DWORD},
      {"Multi", platform::EncodeMultiText({"one", "tw\xC3\xB6"}), REG_MULTI_SZ},
      {"Number64", platform::EncodeNumber64(0x0123456789ABCDEFull), REG_QWORD},
      {"Empty", Raw(ValueType::Binary, ""), REG_BINARY},
  };
  for (const auto& c : cases) ASSERT_TRUE(store_.SetValue(key, c.name, c.value)) << c.name;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoredValue back;
    // Queried under a key spelled in other case.
    ASSERT_TRUE(store_.QueryValue("SOFTWARE\\trovane\\VELMARA", c.name, back));
    EXPECT_EQ(back.type, c.value.type);
    EXPECT_EQ(back.data, c.value.data);
    DWORD type = 0;
    std::vector<unsigned char> data;
    // The raw path is the store's root joined with the key. The name is widened byte by byte,
    // which holds only for ASCII names like these.
    ASSERT_TRUE(RawQuery(HKEY_LOCAL_MACHINE, L"Software\\Trovane\\VelmaraTest\\Software\\Trovane\\Velmara",
                         std::wstring(c.name, c.name + std::strlen(c.name)).c_str(), type, data));
    EXPECT_EQ(type, c.registryType);
  }
  EXPECT_EQ(platform::DecodeText(cases[0].value), "Caf\xC3\xA9 \xE3\x83\x97");
  // Names are expected sorted, not in the order written: Binary first, Number32 before Number64.
  EXPECT_EQ(store_.ValueNames(key),
            (std::vector<std::string>{"Binary", "Empty", "Expand", "Multi", "Number32", "Number64", "Text"}));
  // Creating NV\b also makes NV.
  ASSERT_TRUE(store_.CreateKey(key + "\\NV\\b"));
  ASSERT_TRUE(store_.CreateKey(key + "\\ComDB"));
  EXPECT_EQ(store_.SubKeys(key), (std::vector<std::string>{"ComDB", "NV"}));
  EXPECT_TRUE(store_.KeyExists(key + "\\nv\\B"));
  // A missing value gives false, whether deleted or queried.
  EXPECT_FALSE(store_.DeleteValue(key, "Missing"));
  StoredValue none;
  EXPECT_FALSE(store_.QueryValue(key, "Missing", none));
  // Deleting NV takes its subkey b with it.
  EXPECT_TRUE(store_.DeleteKey(key + "\\NV"));
  EXPECT_FALSE(store_.KeyExists(key + "\\NV\\b"));
  EXPECT_EQ(store_.SubKeys(key), (std::vector<std::string>{"ComDB"}));
}

// A group of changes is made whole or not at all: a change that fails puts
// back every change before it, the deleted tree included.
TEST_F(PrivateRoot, ApplyMakesEveryChangeOrNone) {
  const std::string key = "Software\\Trovane\\Velmara";
  ASSERT_TRUE(store_.SetValue(key, "Kept", platform::EncodeNumber32(1)));
  ASSERT_TRUE(store_.SetValue(key + "\\NV", "Entry", platform::EncodeText("logo.png,1,50")));
  ASSERT_TRUE(store_.SetValue(key + "\\NV\\Deep", "More", platform::EncodeNumber64(7)));

  // The last change, a delete of the store's own root, fails, so the four before it must be
  // undone: Kept back to 1, New never there, the NV tree with Deep restored.
  const std::vector<Change> failing = {
      {Change::Kind::SetValue, key, "Kept", platform::EncodeNumber32(2)},
      {Change::Kind::SetValue, key + "\\New\\Key", "Added", platform::EncodeText("x")},
      {Change::Kind::DeleteKey, key + "\\NV", "", {}},
      {Change::Kind::DeleteValue, key, "Absent", {}},
      {Change::Kind::DeleteKey, "", "", {}},  // the store's own root: refused
  };
  EXPECT_FALSE(store_.Apply(failing));
  StoredValue value;
  ASSERT_TRUE(store_.QueryValue(key, "Kept", value));
  EXPECT_EQ(platform::DecodeNumber32(value), 1u);
  EXPECT_FALSE(store_.KeyExists(key + "\\New"));
  ASSERT_TRUE(store_.QueryValue(key + "\\NV", "Entry", value));
  EXPECT_EQ(platform::DecodeText(value), "logo.png,1,50");
  ASSERT_TRUE(store_.QueryValue(key + "\\NV\\Deep", "More", value));
  EXPECT_EQ(platform::DecodeNumber64(value), 7u);

  // The same changes without the refused one succeed, so deleting an absent value inside Apply is
  // not a failure.
  std::vector<Change> good(failing.begin(), failing.end() - 1);
  EXPECT_TRUE(store_.Apply(good));
  ASSERT_TRUE(store_.QueryValue(key, "Kept", value));
  EXPECT_EQ(platform::DecodeNumber32(value), 2u);
  EXPECT_TRUE(store_.QueryValue(key + "\\New\\Key", "Added", value));
  EXPECT_FALSE(store_.KeyExists(key + "\\NV"));
}

// Another text than a registry root names a private store of its own, kept
// apart from the machine's settings.
TEST(RegistryStore, OtherPathsNamePrivateStores) {
  // Two file paths give two separate stores: a value written in one is found neither in the other
  // nor in the machine store.
  SettingsStore a("C:\\tests\\one\\registry.db");
  SettingsStore b("C:\\tests\\two\\registry.db");
  ASSERT_TRUE(a.IsOpen());
  ASSERT_TRUE(a.SetValue("Software\\Trovane\\Velmara", "Where", platform::EncodeText("one")));
  StoredValue value;
  EXPECT_FALSE(b.QueryValue("Software\\Trovane\\Velmara", "Where", value));
  SettingsStore machine("HKEY_LOCAL_MACHINE");
  EXPECT_FALSE(machine.QueryValue("Software\\Trovane\\Velmara", "Where", value));
  // Removes what was written to store a.
  EXPECT_TRUE(a.DeleteKey("Software"));
}

}  // namespace
