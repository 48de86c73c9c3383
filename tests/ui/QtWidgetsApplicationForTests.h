#pragma once

namespace quillora::testing {

// Widgets need a QApplication: created once for the run, on the offscreen platform unless
// another one was asked for. Call it from a test's set-up, on the main thread.
void ensureQtWidgetsApplication();

// Delivers the window system's queued events and those they post in turn.
void settleQtEvents();

}  // namespace quillora::testing
