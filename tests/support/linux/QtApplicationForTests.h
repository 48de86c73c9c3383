#pragma once

namespace quillora::testing {

// Creates the Qt application a program's main would create, on the offscreen platform, unless
// one exists; it is kept for the rest of the run, as Qt's font caches must outlive every
// measurement. Call it from the set-up of a test that needs Qt, on the main thread.
void ensureQtGuiApplication();
// The same on the X display of the test desktop (the xcb platform), for tests of the program's
// own X11 clipboard.
void ensureX11QtApplication();

}  // namespace quillora::testing
