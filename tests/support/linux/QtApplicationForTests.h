#pragma once

namespace quillora::testing {

// Creates the Qt application a program's main would create, on the offscreen platform, unless
// one exists; it is kept for the rest of the run, as Qt's font caches must outlive every
// measurement. Call it from the set-up of a test that needs Qt, on the main thread.
void ensureQtGuiApplication();

}  // namespace quillora::testing
