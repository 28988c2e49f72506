// Leak checker suppressions for the window tests: fontconfig keeps its
// configuration caches for the life of the process and never frees them.
// The leak checker asks for this function by name when it is linked in;
// without the sanitizer nothing calls it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
