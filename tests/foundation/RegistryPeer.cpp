// A second process for the settings store test: "write" stores a number, a
// text and a multi-text; "check" exits 0 when it reads what the test stored;
// "put NAME" stores the number 1 as NAME; "has NAME..." exits 0 when every
// NAME reads 1.
#include <cstring>
#include <string>

#include "foundation/RegHelper.h"
#include "foundation/Registry.h"
#include "platform/SettingsStore.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* key = "Software\\Trovane\\Velmara";
  if (std::strcmp(argv[1], "write") == 0) {
    const char multi[] = "a\0b\0";
    bool ok =
        WriteRegDword(key, "uBaudrate", 9600) && WriteRegString(key, "uPort", "COM7") &&
        platform::SettingsStore::Machine().SetValue(key, "Multi", platform::ValueType::MultiText, multi, sizeof multi);
    return ok ? 0 : 1;
  }
  if (std::strcmp(argv[1], "put") == 0 && argc == 3) return WriteRegDword(key, argv[2], 1) ? 0 : 1;
  if (std::strcmp(argv[1], "has") == 0) {
    for (int i = 2; i < argc; ++i) {
      std::uint32_t n = 0;
      if (!ReadRegDword(key, argv[i], n) || n != 1) return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "check") == 0) {
    std::uint32_t n = 0;
    XStringA text;
    bool ok = ReadRegDword(key, "uDatabit", n) && n == 7 && ReadRegString(key, "uPort", text) && text == "COM9";
    return ok ? 0 : 1;
  }
  return 2;
}
