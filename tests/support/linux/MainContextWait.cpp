#include "support/linux/MainContextWait.h"

#include <glib.h>

namespace quillora::testing {

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    bool timedOut = false;
    // A timeout source wakes the context at the deadline even when nothing else happens.
    const guint timer = g_timeout_add(
        static_cast<guint>(seconds * 1000) + 1,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    bool held = condition();
    while (!held && !timedOut && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    if (!timedOut) {
        g_source_remove(timer);
    }
    return held;
}

}  // namespace quillora::testing
