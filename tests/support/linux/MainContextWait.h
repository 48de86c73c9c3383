#pragma once

#include <functional>

namespace quillora::testing {

// Runs GLib's default main context (and with it the main executor, X11 events and a Qt
// application's GLib dispatcher) until `condition` holds or `seconds` have passed; true when it
// holds. The context sleeps between events, so no time is spent polling.
bool waitUntil(const std::function<bool()>& condition, double seconds = 5.0);

}  // namespace quillora::testing
