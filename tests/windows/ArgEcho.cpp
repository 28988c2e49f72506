// Prints each argument after the program's name on a line of its own, as
// hexadecimal bytes (UTF-8), so that a test compares exactly what arrived.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* p = argv[i]; *p != '\0'; ++p) std::printf("%02x", static_cast<unsigned char>(*p));
    std::printf("\n");
  }
  return argc - 1;
}
