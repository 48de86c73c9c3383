#pragma once

struct _GDBusConnection;

namespace quillora::testing {

// A connection of the test's own to the session bus, apart from the process's shared one that
// the code under test calls through, so that a service the test serves on it answers those
// calls. Null without a session bus; the caller closes and releases it.
_GDBusConnection* newSessionBusConnection();

// Takes `name` on `connection` without queueing for it: true when the connection owns it now.
bool ownBusName(_GDBusConnection* connection, const char* name);

}  // namespace quillora::testing
