#include "platform/linux/X11Display.h"

#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <glib.h>

#include <mutex>

namespace quillora::platform {

struct X11Display::RawProperty {
    XAtomId type = 0;
    int format = 0;
    // 8-bit items as bytes; 32-bit items as Xlib hands them, one long each.
    std::string bytes;
    std::vector<unsigned long> items;
};

namespace {

// Xlib's handlers are process-wide: they find the connection's X11Display here and pass
// every other connection's errors on to the handlers installed before ours.
std::mutex registryMutex;
std::map<Display*, X11Display*>& registry()
{
    static std::map<Display*, X11Display*> displays;
    return displays;
}
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;

X11Display* find(Display* display)
{
    std::lock_guard lock(registryMutex);
    const auto found = registry().find(display);
    return found == registry().end() ? nullptr : found->second;
}

std::string latin1ToUtf8(std::string_view latin1)
{
    std::string utf8;
    for (const char byte : latin1) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// The NUL-separated items of a text list; a final NUL ends the last item.
std::vector<std::string> splitAtNul(const std::string& bytes)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        items.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return items;
}

}  // namespace

struct X11DisplayCallbacks {
    static int onError(Display* display, XErrorEvent* error)
    {
        X11Display* owner = find(display);
        if (owner == nullptr) {
            return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
        }
        if (owner->trapStart_ && error->serial >= *owner->trapStart_) {
            owner->trapFailed_ = true;
        } else if (foundation::isDebugLogEnabled()) {
            foundation::writeDebugLine("[X11Display] untrapped X error " + std::to_string(error->error_code) +
                                       " of request " + std::to_string(error->request_code));
        }
        return 0;
    }

    static int onIoError(Display* display)
    {
        if (find(display) == nullptr && previousIoErrorHandler != nullptr) {
            return previousIoErrorHandler(display);
        }
        return 0;  // the exit handler below decides
    }

    // Called by Xlib instead of exit() once our connection broke.
    static void onIoErrorExit(Display* display, void* self)
    {
        (void)display;
        static_cast<X11Display*>(self)->markLost();
    }

    // The source that delivers the connection's events: ready when Xlib holds queued events
    // or the connection's socket has something to read.
    struct Source {
        GSource base;
        X11Display* owner;
        gpointer tag;
    };

    static gboolean prepare(GSource* source, gint* timeout)
    {
        *timeout = -1;
        X11Display* owner = reinterpret_cast<Source*>(source)->owner;
        if (owner->lost_) {
            return TRUE;
        }
        // Requests wait in Xlib's buffer until flushed; the loop is about to sleep.
        XFlush(owner->display_);
        return owner->lost_ || hasQueuedEvents(*owner);
    }

    static gboolean check(GSource* source)
    {
        auto* self = reinterpret_cast<Source*>(source);
        if (self->owner->lost_ || g_source_query_unix_fd(source, self->tag) != 0) {
            return TRUE;
        }
        return hasQueuedEvents(*self->owner);
    }

    // Events that XCB read from the socket while a reply was awaited wait in XCB's queue, where
    // the socket's readiness no longer tells of them: Xlib takes them over without waiting.
    static bool hasQueuedEvents(X11Display& owner)
    {
        return XEventsQueued(owner.display_, QueuedAfterReading) > 0 || owner.lost_;
    }

    static gboolean dispatch(GSource* source, GSourceFunc, gpointer)
    {
        X11Display* owner = reinterpret_cast<Source*>(source)->owner;
        owner->dispatchEvents();
        return owner->lost_ ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    static GSourceFuncs functions;
};

GSourceFuncs X11DisplayCallbacks::functions = {
    X11DisplayCallbacks::prepare, X11DisplayCallbacks::check, X11DisplayCallbacks::dispatch, nullptr, nullptr, nullptr};

X11Display::X11Display(const char* name)
    : eventHandlers_(std::make_shared<std::map<std::uint64_t, std::function<void(const XEvent&)>>>()),
      lostHandlers_(std::make_shared<std::map<std::uint64_t, std::function<void()>>>())
{
    if (const QCoreApplication* application = QCoreApplication::instance()) {
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(application->thread());
        if (dispatcher == nullptr || !dispatcher->inherits("QEventDispatcherGlib")) {
            throw X11DisplayError(
                "X11Display: the Qt application's event loop does not run GLib's main context, so the X11, D-Bus "
                "and accessibility events of the desktop would never arrive; start the program without QT_NO_GLIB");
        }
    }
    display_ = XOpenDisplay(name);
    if (display_ == nullptr) {
        const char* shown = name != nullptr ? name : g_getenv("DISPLAY");
        throw X11DisplayError(std::string("X11Display: cannot open the X display ") +
                              (shown != nullptr && *shown != '\0' ? shown : "(DISPLAY is not set)"));
    }
    connection_ = XGetXCBConnection(display_);
    replies_ = std::make_unique<X11BoundedReplies>(connection_);
    root_ = DefaultRootWindow(display_);
    {
        std::lock_guard lock(registryMutex);
        if (registry().empty()) {
            previousErrorHandler = XSetErrorHandler(X11DisplayCallbacks::onError);
            previousIoErrorHandler = XSetIOErrorHandler(X11DisplayCallbacks::onIoError);
        }
        registry()[display_] = this;
    }
    XSetIOErrorExitHandler(display_, X11DisplayCallbacks::onIoErrorExit, this);

    source_ = g_source_new(&X11DisplayCallbacks::functions, sizeof(X11DisplayCallbacks::Source));
    auto* source = reinterpret_cast<X11DisplayCallbacks::Source*>(source_);
    source->owner = this;
    source->tag = g_source_add_unix_fd(source_, ConnectionNumber(display_),
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_name(source_, "X11Display");
    g_source_attach(source_, nullptr);
}

X11Display::~X11Display()
{
    // Their requests and subscriptions need the connection.
    shared_.clear();
    if (lostReport_ != 0) {
        g_source_remove(lostReport_);
    }
    g_source_destroy(source_);
    g_source_unref(source_);
    replies_.reset();
    XCloseDisplay(display_);
    std::lock_guard lock(registryMutex);
    registry().erase(display_);
    if (registry().empty()) {
        XSetErrorHandler(previousErrorHandler);
        XSetIOErrorHandler(previousIoErrorHandler);
    }
}

XAtomId X11Display::atom(const std::string& name)
{
    if (const auto found = atoms_.find(name); found != atoms_.end()) {
        return found->second;
    }
    if (lost_) {
        return 0;
    }
    const auto interned = await(xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                                xcb_intern_atom_reply);
    if (!interned || interned->atom == XCB_ATOM_NONE) {
        return 0;
    }
    atoms_.emplace(name, interned->atom);
    atomNames_.emplace(interned->atom, name);
    return interned->atom;
}

std::string X11Display::atomName(XAtomId atom) { return atomNames({atom}).front(); }

std::vector<std::string> X11Display::atomNames(const std::vector<XAtomId>& atoms)
{
    // Every request first, then every answer: one round trip for all.
    std::vector<std::optional<xcb_get_atom_name_cookie_t>> asked;
    for (const XAtomId atom : atoms) {
        const bool known = atomNames_.contains(atom) || atom == XCB_ATOM_NONE || lost_;
        asked.push_back(known ? std::nullopt
                              : std::optional(xcb_get_atom_name(connection_, static_cast<xcb_atom_t>(atom))));
    }
    std::vector<std::string> names;
    for (std::size_t index = 0; index < atoms.size(); ++index) {
        if (asked[index]) {
            if (const auto reply = await(*asked[index], xcb_get_atom_name_reply)) {
                atomNames_.emplace(atoms[index], std::string(xcb_get_atom_name_name(reply.get()),
                                                             xcb_get_atom_name_name_length(reply.get())));
            }
        }
        const auto found = atomNames_.find(atoms[index]);
        names.push_back(found != atomNames_.end() ? found->second : std::string());
    }
    return names;
}

const xcb_query_extension_reply_t* X11Display::extension(xcb_extension_t& extension)
{
    if (const auto found = extensions_.find(&extension); found != extensions_.end()) {
        return found->second->present != 0 ? found->second : nullptr;
    }
    if (lost_) {
        return nullptr;
    }
    // XCB asks once and would wait for the answer without a bound when first asked for the
    // data: the question goes out first, and the data is taken once a later request was
    // answered, which the answer to the question preceded.
    xcb_prefetch_extension_data(connection_, &extension);
    if (!await(xcb_get_input_focus(connection_), xcb_get_input_focus_reply)) {
        return nullptr;
    }
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, &extension);
    if (data == nullptr) {
        return nullptr;
    }
    extensions_.emplace(&extension, data);
    return data->present != 0 ? data : nullptr;
}

bool X11Display::selectEvents(XWindowId window, long mask)
{
    if (lost_) {
        return false;
    }
    const auto attributes = await(xcb_get_window_attributes(connection_, static_cast<xcb_window_t>(window)),
                                  xcb_get_window_attributes_reply);
    if (!attributes) {
        return false;
    }
    const long selected = static_cast<long>(attributes->your_event_mask);
    if ((selected | mask) == selected) {
        return true;
    }
    return trap([&](Display* display) { XSelectInput(display, window, selected | mask); });
}

bool X11Display::trap(const std::function<void(Display*)>& requests)
{
    if (lost_) {
        return false;
    }
    if (trapStart_) {
        // Inside another trap, whose wait covers these requests and which answers for them.
        requests(display_);
        return !lost_;
    }
    trapStart_ = NextRequest(display_);
    trapFailed_ = false;
    requests(display_);
    bool answered = false;
    if (!lost_) {
        // The answer to a request made after them follows their errors, which XCB queues with
        // the events; Xlib then hands those errors to the handler, which marks the trap failed.
        answered = static_cast<bool>(await(xcb_get_input_focus(connection_), xcb_get_input_focus_reply));
        if (answered && !lost_) {
            XEventsQueued(display_, QueuedAfterReading);
        }
    }
    trapStart_.reset();
    return answered && !trapFailed_ && !lost_;
}

std::optional<X11Display::RawProperty> X11Display::readProperty(XWindowId window, const std::string& property,
                                                                XAtomId type)
{
    const XAtomId name = atom(property);
    if (name == 0 || type == 0) {
        return std::nullopt;
    }
    if (lost_) {
        return std::nullopt;
    }
    // The length counts 32-bit units: up to 2 GiB, all of any real property.
    const auto reply =
        await(xcb_get_property(connection_, 0, static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(name),
                               static_cast<xcb_atom_t>(type), 0, 0x1FFFFFFF),
              xcb_get_property_reply);
    if (!reply || reply->type != type) {
        return std::nullopt;
    }
    RawProperty raw;
    raw.type = reply->type;
    raw.format = reply->format;
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (raw.format == 8) {
        raw.bytes.assign(value, length);
    } else if (raw.format == 32) {
        const auto* items = reinterpret_cast<const std::uint32_t*>(value);
        raw.items.assign(items, items + length / sizeof(std::uint32_t));
    }
    return raw;
}

std::optional<std::vector<std::uint32_t>> X11Display::readCardinals(XWindowId window, const std::string& property)
{
    const auto raw = readProperty(window, property, XA_CARDINAL);
    if (!raw || raw->format != 32) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> values;
    for (const unsigned long item : raw->items) {
        values.push_back(static_cast<std::uint32_t>(item));
    }
    return values;
}

std::optional<std::uint32_t> X11Display::readCardinal(XWindowId window, const std::string& property)
{
    const auto values = readCardinals(window, property);
    return values && !values->empty() ? std::optional(values->front()) : std::nullopt;
}

std::optional<std::vector<unsigned long>> X11Display::readIds(XWindowId window, const std::string& property,
                                                              XAtomId type)
{
    auto raw = readProperty(window, property, type);
    if (!raw || raw->format != 32) {
        return std::nullopt;
    }
    return std::move(raw->items);
}

std::optional<std::vector<XWindowId>> X11Display::readWindows(XWindowId window, const std::string& property)
{
    return readIds(window, property, XA_WINDOW);
}

std::optional<XWindowId> X11Display::readWindow(XWindowId window, const std::string& property)
{
    const auto values = readWindows(window, property);
    return values && !values->empty() ? std::optional(values->front()) : std::nullopt;
}

std::optional<std::vector<XAtomId>> X11Display::readAtoms(XWindowId window, const std::string& property)
{
    return readIds(window, property, XA_ATOM);
}

std::optional<std::vector<std::string>> X11Display::readUtf8Strings(XWindowId window, const std::string& property)
{
    const auto raw = readProperty(window, property, atom("UTF8_STRING"));
    if (!raw || raw->format != 8 || !foundation::text::isValidUtf8(raw->bytes)) {
        return std::nullopt;
    }
    return splitAtNul(raw->bytes);
}

std::optional<std::string> X11Display::readUtf8String(XWindowId window, const std::string& property)
{
    auto items = readUtf8Strings(window, property);
    if (!items) {
        return std::nullopt;
    }
    return items->empty() ? std::string() : std::move(items->front());
}

std::optional<std::vector<std::string>> X11Display::readStrings(XWindowId window, const std::string& property)
{
    const auto raw = readProperty(window, property, XA_STRING);
    if (!raw || raw->format != 8) {
        return std::nullopt;
    }
    std::vector<std::string> items = splitAtNul(raw->bytes);
    for (std::string& item : items) {
        item = latin1ToUtf8(item);
    }
    return items;
}

std::optional<std::string> X11Display::readString(XWindowId window, const std::string& property)
{
    auto items = readStrings(window, property);
    if (!items) {
        return std::nullopt;
    }
    return items->empty() ? std::string() : std::move(items->front());
}

foundation::Subscription X11Display::addEventHandler(std::function<void(const XEvent&)> handler)
{
    const std::uint64_t id = nextHandlerId_++;
    eventHandlers_->emplace(id, std::move(handler));
    return foundation::Subscription([weak = std::weak_ptr(eventHandlers_), id] {
        if (const auto handlers = weak.lock()) {
            handlers->erase(id);
        }
    });
}

foundation::Subscription X11Display::onConnectionLost(std::function<void()> handler)
{
    const std::uint64_t id = nextHandlerId_++;
    lostHandlers_->emplace(id, std::move(handler));
    return foundation::Subscription([weak = std::weak_ptr(lostHandlers_), id] {
        if (const auto handlers = weak.lock()) {
            handlers->erase(id);
        }
    });
}

void X11Display::markLost()
{
    if (lost_) {
        return;
    }
    lost_ = true;
    // Reported from the main context, never from inside the Xlib call that found the loss.
    lostReport_ = g_idle_add(
        [](gpointer self) -> gboolean {
            static_cast<X11Display*>(self)->reportLost();
            return G_SOURCE_REMOVE;
        },
        this);
}

void X11Display::reportLost()
{
    lostReport_ = 0;
    if (lostReported_) {
        return;
    }
    lostReported_ = true;
    const auto handlers = lostHandlers_;
    std::vector<std::uint64_t> ids;
    for (const auto& entry : *handlers) {
        ids.push_back(entry.first);
    }
    for (const std::uint64_t id : ids) {
        if (const auto found = handlers->find(id); found != handlers->end()) {
            const std::function<void()> handler = found->second;
            handler();
        }
    }
}

void X11Display::dispatchPendingEvents()
{
    if (!lost_) {
        dispatchEvents();
    }
}

void X11Display::dispatchEvents()
{
    if (dispatching_) {
        return;
    }
    dispatching_ = true;
    struct EndDispatch {
        bool& flag;
        ~EndDispatch() { flag = false; }
    } endDispatch{dispatching_};
    const auto handlers = eventHandlers_;
    while (!lost_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        std::vector<std::uint64_t> ids;
        for (const auto& entry : *handlers) {
            ids.push_back(entry.first);
        }
        for (const std::uint64_t id : ids) {
            if (const auto found = handlers->find(id); found != handlers->end()) {
                const std::function<void(const XEvent&)> handler = found->second;
                handler(event);
            }
        }
    }
}

}  // namespace quillora::platform
