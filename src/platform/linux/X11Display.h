#pragma once

#include "foundation/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Xlib's own types, declared here so that its macros (None, Bool, Status...) stay out of every
// file that includes this one.
struct _XDisplay;
union _XEvent;
struct _GSource;

namespace quillora::platform {

// An X resource id (a window) and an interned atom, as Xlib's Window and Atom.
using XWindowId = unsigned long;
using XAtomId = unsigned long;

// The display cannot be opened, or the program's Qt event loop would never run its events.
class X11DisplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one Xlib connection that the Linux implementations share: its atoms, typed property
// reads, requests whose X errors are trapped instead of ending the process, and its events,
// delivered by a source on GLib's default main context. Those implementations also make their
// D-Bus and accessibility calls on that context, which the application's Qt event loop runs
// through Qt's GLib event dispatcher.
//
// A lost connection (the X server ended) is reported once, from the main context; from then on
// every read and request fails at once.
//
// Main thread only.
class X11Display {
public:
    // Opens `name`, by default the DISPLAY variable's. Throws X11DisplayError when it cannot be
    // opened or when a Qt application exists whose event dispatcher is not Qt's GLib one
    // (QT_NO_GLIB set): nothing would then run this connection's events.
    explicit X11Display(const char* name = nullptr);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // Xlib's Display, for requests of other extensions (made through trap()).
    _XDisplay* native() const { return display_; }
    XWindowId rootWindow() const { return root_; }
    bool isConnected() const { return !lost_; }

    // The atom of a name, interned once per connection; 0 once the connection is lost.
    XAtomId atom(const std::string& name);
    std::string atomName(XAtomId atom);

    // Typed property reads: none when the window or the property is missing, the property has
    // another type or format, or the connection is lost. A present property with no items
    // reads as an empty list.
    std::optional<std::vector<std::uint32_t>> readCardinals(XWindowId window, const std::string& property);
    std::optional<std::uint32_t> readCardinal(XWindowId window, const std::string& property);
    std::optional<std::vector<XWindowId>> readWindows(XWindowId window, const std::string& property);
    std::optional<XWindowId> readWindow(XWindowId window, const std::string& property);
    std::optional<std::vector<XAtomId>> readAtoms(XWindowId window, const std::string& property);
    // UTF8_STRING, valid UTF-8 only; a list holds the NUL-separated items.
    std::optional<std::string> readUtf8String(XWindowId window, const std::string& property);
    std::optional<std::vector<std::string>> readUtf8Strings(XWindowId window, const std::string& property);
    // STRING (Latin-1), converted to UTF-8; WM_CLASS is a list of two.
    std::optional<std::string> readString(XWindowId window, const std::string& property);
    std::optional<std::vector<std::string>> readStrings(XWindowId window, const std::string& property);

    // Makes the requests of `requests` with X errors trapped and waits for the server to
    // answer them: true when none failed (a destroyed window fails), false also when the
    // connection is lost. Inside another trap it only makes them; the outer one answers.
    bool trap(const std::function<void(_XDisplay*)>& requests);

    // Every event of the connection, delivered from the default main context in the order
    // the server sent them. A handler may end any subscription while it runs.
    foundation::Subscription addEventHandler(std::function<void(const _XEvent&)> handler);
    // Called once, from the default main context, after the connection was lost.
    foundation::Subscription onConnectionLost(std::function<void()> handler);

private:
    struct RawProperty;
    // Xlib's error handlers and the GLib source, in the implementation file.
    friend struct X11DisplayCallbacks;

    std::optional<RawProperty> readProperty(XWindowId window, const std::string& property, XAtomId type);
    // The 32-bit items of a property of `type` (windows, atoms).
    std::optional<std::vector<unsigned long>> readIds(XWindowId window, const std::string& property, XAtomId type);
    void markLost();
    void dispatchEvents();
    void reportLost();

    _XDisplay* display_ = nullptr;
    XWindowId root_ = 0;
    bool lost_ = false;
    bool lostReported_ = false;
    unsigned int lostReport_ = 0;  // the pending report's idle source
    std::unordered_map<std::string, XAtomId> atoms_;
    // The error of the request being trapped: the first error whose serial is at least
    // trapStart_; none outside trap().
    std::optional<unsigned long> trapStart_;
    bool trapFailed_ = false;
    _GSource* source_ = nullptr;
    std::uint64_t nextHandlerId_ = 1;
    std::shared_ptr<std::map<std::uint64_t, std::function<void(const _XEvent&)>>> eventHandlers_;
    std::shared_ptr<std::map<std::uint64_t, std::function<void()>>> lostHandlers_;
};

}  // namespace quillora::platform
