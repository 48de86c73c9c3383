#pragma once

#include "foundation/Subscription.h"
#include "platform/linux/X11BoundedReplies.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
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
// Nothing here waits for the server without a bound: every read goes through the connection's
// XCB side (await()) and waits `replyLimit` at most; after a time-out the server counts as
// unresponsive and reads fail at once until it answered the request that timed out (see
// X11BoundedReplies). Requests of Xlib that wait for a reply (XGetWindowAttributes,
// XQueryTree, XInternAtom...) have no such bound: make them through XCB and await() instead.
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

    static constexpr std::chrono::milliseconds replyLimit = X11BoundedReplies::defaultLimit;

    // Xlib's Display, for requests without a reply (made through trap()).
    _XDisplay* native() const { return display_; }
    // The same connection for XCB's requests, whose answers await() takes.
    xcb_connection_t* connection() const { return connection_; }
    XWindowId rootWindow() const { return root_; }
    bool isConnected() const { return !lost_; }
    // False while the server has not answered a request that timed out.
    bool isResponsive() { return !lost_ && replies_->isResponsive(); }

    // The answer to a request sent on connection(), waited for `replyLimit` at most:
    //     const auto tree = display.await(xcb_query_tree(display.connection(), window), xcb_query_tree_reply);
    template <class Cookie, class Reply>
    X11BoundedReplies::Result<Reply> await(Cookie cookie,
                                           Reply* (*replyFunction)(xcb_connection_t*, Cookie, xcb_generic_error_t**))
    {
        auto result = replies_->await(cookie, replyFunction);
        if (result.outcome == X11BoundedReplies::Outcome::broken) {
            markLost();
        }
        return result;
    }
    X11BoundedReplies& replies() { return *replies_; }

    // An extension's data (present, major opcode, first event), asked of the server once; null
    // when the server lacks it, or did not answer (asked again next time).
    const xcb_query_extension_reply_t* extension(xcb_extension_t& extension);

    // Adds `mask` to the events this connection selected on `window`: false when the window is
    // gone or the server did not answer.
    bool selectEvents(XWindowId window, long mask);

    // The atom of a name, interned once per connection; 0 once the connection is lost or when
    // the server did not answer.
    XAtomId atom(const std::string& name);
    // The name of an atom, kept once read; empty when unknown or not answered.
    std::string atomName(XAtomId atom);
    // The names of several atoms with one round trip for those not known yet.
    std::vector<std::string> atomNames(const std::vector<XAtomId>& atoms);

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

    // Makes the requests of `requests` (Xlib requests without a reply) with X errors trapped and
    // waits `replyLimit` at most for the server to answer them: true when none failed (a
    // destroyed window fails), false also when the server did not answer in time or the
    // connection is lost. Inside another trap it only makes them; the outer one answers.
    bool trap(const std::function<void(_XDisplay*)>& requests);

    // One object of type T per connection, made with T(X11Display&) at the first call and
    // destroyed with the display, before its connection closes: state that every user of the
    // connection shares (the screens' geometry followed through events).
    template <class T>
    T& shared()
    {
        std::shared_ptr<void>& slot = shared_[std::type_index(typeid(T))];
        if (!slot) {
            slot = std::make_shared<T>(*this);
        }
        return *static_cast<T*>(slot.get());
    }

    // Every event of the connection, delivered from the default main context in the order
    // the server sent them. A handler may end any subscription while it runs.
    foundation::Subscription addEventHandler(std::function<void(const _XEvent&)> handler);
    // Delivers the events that have come now, as the main context would: to each handler in
    // the server's order. Nothing while events are being delivered (a handler's own call).
    void dispatchPendingEvents();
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
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<X11BoundedReplies> replies_;
    XWindowId root_ = 0;
    bool lost_ = false;
    bool lostReported_ = false;
    bool dispatching_ = false;
    unsigned int lostReport_ = 0;  // the pending report's idle source
    std::unordered_map<std::string, XAtomId> atoms_;
    std::unordered_map<XAtomId, std::string> atomNames_;
    std::map<const xcb_extension_t*, const xcb_query_extension_reply_t*> extensions_;
    std::map<std::type_index, std::shared_ptr<void>> shared_;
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
