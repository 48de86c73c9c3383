// Leak checking in sanitizer builds: fontconfig, which Qt's font database uses, keeps
// allocations of its configuration that it never frees before the process ends. They are
// not ours to fix; the sanitizer runtime reads this list when the program defines it, so
// every test program is linked with this file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
