// Leak checking in sanitizer builds: the desktop's libraries keep allocations they never free
// before the process ends (fontconfig's configuration, which Qt's font database uses; GLib's
// and GIO's type system and main context; D-Bus (also Qt's, for the tray), X11 and AT-SPI
// connections and caches; Tesseract's process-wide cache of word lists). They are not ours to
// fix; the sanitizer runtime reads this list when the program defines it, so
// every test program is linked with this file. It names libraries only, never our own code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:libQt6DBus.so\n"
           "leak:libX11.so\n"
           "leak:libatspi.so\n"
           "leak:libtesseract.so\n";
}
