#include "platform/linux/LinuxKeyboardInputSources.h"

#include "platform/linux/X11ActiveWindowWatch.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11XkbReads.h"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillora::platform {

namespace {

// The layouts of a comma-separated list, one per group.
std::vector<std::string> splitLayouts(const std::string& list)
{
    std::vector<std::string> layouts;
    std::string::size_type start = 0;
    while (start <= list.size()) {
        const std::string::size_type end = std::min(list.find(',', start), list.size());
        layouts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return layouts;
}

std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Where IBus's own bus listens: IBUS_ADDRESS, else the address file that the daemon writes for
// this display ($XDG_CONFIG_HOME/ibus/bus/<machine id>-<host or "unix">-<display number>).
std::optional<std::string> ibusAddress()
{
    if (const char* address = std::getenv("IBUS_ADDRESS"); address && *address) {
        return address;
    }
    std::string path;
    if (const char* file = std::getenv("IBUS_ADDRESS_FILE"); file && *file) {
        path = file;
    } else {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || ((!config || !*config) && (!home || !*home))) {
            return std::nullopt;
        }
        std::string machine = firstLine("/var/lib/dbus/machine-id");
        if (machine.empty()) {
            machine = firstLine("/etc/machine-id");
        }
        if (machine.empty()) {
            machine = "machine-id";
        }
        const std::string_view name(display);
        const std::size_t colon = name.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string host(name.substr(0, colon));
        const std::string_view number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
        path = (config && *config ? std::string(config) : std::string(home) + "/.config") + "/ibus/bus/" + machine +
               "-" + (host.empty() ? "unix" : host) + "-" + std::string(number);
    }
    std::ifstream file(path);
    constexpr std::string_view key = "IBUS_ADDRESS=";
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with(key) && line.size() > key.size()) {
            return line.substr(key.size());
        }
    }
    return std::nullopt;
}

// The string child of a tuple, empty when it is not one.
std::string stringChild(GVariant* tuple, std::size_t index)
{
    if (g_variant_n_children(tuple) <= index) {
        return {};
    }
    GVariant* child = g_variant_get_child_value(tuple, index);
    std::string value = g_variant_is_of_type(child, G_VARIANT_TYPE_STRING) ? g_variant_get_string(child, nullptr) : "";
    g_variant_unref(child);
    return value;
}

// A call that waits at most the sources' D-Bus timeout: its reply, or null.
GVariant* call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
                                                  G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  LinuxKeyboardInputSources::dbusTimeoutMilliseconds, nullptr, &error);
    if (!reply) {
        g_error_free(error);
    }
    return reply;
}

}  // namespace

// IBus's bus, connected in the background, and the signal of its global engine.
struct LinuxKeyboardInputSources::IBus {
    explicit IBus(LinuxKeyboardInputSources& owner) : owner(owner) { connect(); }
    ~IBus()
    {
        g_cancellable_cancel(cancellable);
        drop();
        g_object_unref(cancellable);
    }
    IBus(const IBus&) = delete;
    IBus& operator=(const IBus&) = delete;

    // Tries to connect unless connected, connecting, or tried within the last two seconds.
    void connect()
    {
        const double now = owner.executor_.uptime();
        if (connection || connecting || (attempted && now - lastAttempt < fcitxPollSeconds)) {
            return;
        }
        attempted = true;
        lastAttempt = now;
        const std::optional<std::string> address = ibusAddress();
        if (!address) {
            return;
        }
        connecting = true;
        g_dbus_connection_new_for_address(
            address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &IBus::connected, this);
    }

    static void connected(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
        if (!bus) {
            // A cancelled connection belongs to sources that are gone.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            if (!cancelled) {
                static_cast<IBus*>(data)->connecting = false;
            }
            return;
        }
        auto* self = static_cast<IBus*>(data);
        self->connecting = false;
        self->connection = bus;
        self->subscription = g_dbus_connection_signal_subscribe(
            bus, nullptr, "org.freedesktop.IBus", "GlobalEngineChanged", "/org/freedesktop/IBus", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &IBus::engineChanged, self, nullptr);
        self->closedHandler = g_signal_connect(bus, "closed", G_CALLBACK(&IBus::closed), self);
        self->owner.notify();
    }

    static void engineChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                              gpointer data)
    {
        static_cast<IBus*>(data)->owner.notify();
    }

    static void closed(GDBusConnection*, gboolean, GError*, gpointer data)
    {
        auto* self = static_cast<IBus*>(data);
        self->drop();
        self->owner.notify();
    }

    void drop()
    {
        if (!connection) {
            return;
        }
        g_dbus_connection_signal_unsubscribe(connection, subscription);
        g_signal_handler_disconnect(connection, closedHandler);
        g_object_unref(connection);
        connection = nullptr;
    }

    // The global engine as "ibus:<language word>:<engine>"; none without an answer.
    std::optional<std::string> source() const
    {
        if (!connection) {
            return std::nullopt;
        }
        GVariant* reply = call(connection, "org.freedesktop.IBus", "/org/freedesktop/IBus",
                               "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.freedesktop.IBus", "GlobalEngine"), "(v)");
        if (!reply) {
            return std::nullopt;
        }
        // The engine description, serialized as (type name, attachments, name, long name,
        // description, language, ...) inside one or two variants.
        GVariant* value = g_variant_get_child_value(reply, 0);
        g_variant_unref(reply);
        while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
            GVariant* inner = g_variant_get_variant(value);
            g_variant_unref(value);
            value = inner;
        }
        std::optional<std::string> source;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_TUPLE)) {
            const std::string name = stringChild(value, 2);
            if (!name.empty()) {
                source = "ibus:" + languageWord(stringChild(value, 5)) + ":" + name;
            }
        }
        g_variant_unref(value);
        return source;
    }

    LinuxKeyboardInputSources& owner;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    bool connecting = false;
    bool attempted = false;
    double lastAttempt = 0;
    guint subscription = 0;
    gulong closedHandler = 0;
};

// Fcitx 5's controller on the session bus, asked while its name has an owner.
struct LinuxKeyboardInputSources::Fcitx {
    static constexpr const char* name = "org.fcitx.Fcitx5";

    explicit Fcitx(LinuxKeyboardInputSources& owner) : owner(owner)
    {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, &Fcitx::connected, this);
    }
    ~Fcitx()
    {
        g_cancellable_cancel(cancellable);
        if (watch != 0) {
            g_bus_unwatch_name(watch);
        }
        if (connection) {
            g_object_unref(connection);
        }
        g_object_unref(cancellable);
    }
    Fcitx(const Fcitx&) = delete;
    Fcitx& operator=(const Fcitx&) = delete;

    static void connected(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (!bus) {
            g_error_free(error);
            return;
        }
        auto* self = static_cast<Fcitx*>(data);
        self->connection = bus;
        self->watch = g_bus_watch_name_on_connection(bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, &Fcitx::appeared,
                                                     &Fcitx::vanished, self, nullptr);
    }

    static void appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data)
    {
        auto* self = static_cast<Fcitx*>(data);
        self->present = true;
        self->owner.activation_ =
            std::make_unique<X11ActiveWindowWatch>(self->owner.display_, self->owner.executor_, [owner = &self->owner] {
                const std::optional<XWindowId> active =
                    owner->display_.readWindow(owner->display_.rootWindow(), "_NET_ACTIVE_WINDOW");
                if (active != owner->lastActiveWindow_) {
                    owner->lastActiveWindow_ = active;
                    owner->checkFcitx();
                }
            });
        self->owner.checkFcitx();
        self->owner.scheduleFcitxPoll();
    }

    static void vanished(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* self = static_cast<Fcitx*>(data);
        self->present = false;
        self->owner.activation_.reset();
        self->owner.fcitxPoll_.cancel();
        self->owner.checkFcitx();
    }

    // The current input method as "fcitx5:<language word>:<input method>"; none without an
    // answer.
    std::optional<std::string> source() const
    {
        if (!present) {
            return std::nullopt;
        }
        GVariant* current =
            call(connection, name, "/controller", "org.fcitx.Fcitx.Controller1", "CurrentInputMethod", nullptr, "(s)");
        if (!current) {
            return std::nullopt;
        }
        const std::string method = stringChild(current, 0);
        g_variant_unref(current);
        if (method.empty()) {
            return std::nullopt;
        }
        // Its language from the list of input methods: (unique name, name, native name, icon,
        // label, language code, configurable).
        std::string language;
        if (GVariant* list = call(connection, name, "/controller", "org.fcitx.Fcitx.Controller1",
                                  "AvailableInputMethods", nullptr, "(a(ssssssb))")) {
            GVariant* methods = g_variant_get_child_value(list, 0);
            GVariantIter iterator;
            g_variant_iter_init(&iterator, methods);
            while (GVariant* entry = g_variant_iter_next_value(&iterator)) {
                if (stringChild(entry, 0) == method) {
                    language = stringChild(entry, 5);
                }
                g_variant_unref(entry);
            }
            g_variant_unref(methods);
            g_variant_unref(list);
        }
        return "fcitx5:" + languageWord(language) + ":" + method;
    }

    LinuxKeyboardInputSources& owner;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    guint watch = 0;
    bool present = false;
};

LinuxKeyboardInputSources::LinuxKeyboardInputSources(X11Display& display, foundation::MainExecutor& executor)
    : display_(display), executor_(executor)
{
    ibus_ = std::make_unique<IBus>(*this);
    fcitx_ = std::make_unique<Fcitx>(*this);
    Display* native = display_.native();
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!native || !XkbQueryExtension(native, &opcode, &xkbEventBase_, &error, &major, &minor)) {
        return;
    }
    display_.trap([](Display* d) {
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbNewKeyboardNotify, XkbNKN_KeycodesMask, XkbNKN_KeycodesMask);
    });
    // The group is read once here, within the display's reply limit, and then followed through
    // the notices, so that asking for the current source later makes no round trip.
    if (const std::optional<XkbKeyboardState> state = readXkbKeyboardState(display_)) {
        group_ = state->group;
    }
    events_ = display_.addEventHandler([this](const XEvent& event) {
        if (event.type != xkbEventBase_) {
            return;
        }
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify) {
            group_ = xkb.state.group;
        }
        const bool groupChanged = xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask) != 0;
        if (groupChanged || xkb.any.xkb_type == XkbNewKeyboardNotify) {
            notify();
        }
    });
}

LinuxKeyboardInputSources::~LinuxKeyboardInputSources()
{
    *alive_ = false;
    events_.cancel();
    fcitxPoll_.cancel();
    activation_.reset();
    fcitx_.reset();
    ibus_.reset();
}

std::string LinuxKeyboardInputSources::languageWord(const std::string& code)
{
    const std::string base = code.substr(0, code.find_first_of("_-"));
    for (const auto& [language, word] : {std::pair{"ja", "japanese"}, std::pair{"zh", "chinese"},
                                         std::pair{"ko", "korean"}, std::pair{"vi", "vietnamese"}}) {
        if (base == language) {
            return word;
        }
    }
    return code;
}

void LinuxKeyboardInputSources::notify()
{
    executor_.post([this, alive = alive_] {
        if (*alive) {
            observers_.callAll();
        }
    });
}

void LinuxKeyboardInputSources::checkFcitx()
{
    std::optional<std::string> source = fcitx_->source();
    if (source != lastFcitxSource_) {
        lastFcitxSource_ = std::move(source);
        notify();
    }
}

void LinuxKeyboardInputSources::scheduleFcitxPoll()
{
    fcitxPoll_.cancel();
    fcitxPoll_ = executor_.runAfter(fcitxPollSeconds, [this, alive = alive_] {
        if (*alive && fcitx_->present) {
            checkFcitx();
            scheduleFcitxPoll();
        }
    });
}

std::optional<KeyboardInputSource> LinuxKeyboardInputSources::currentKeyboardInputSource()
{
    foundation::assertMainThread();
    ibus_->connect();
    std::optional<std::string> source = ibus_->source();
    if (!source) {
        source = fcitx_->source();
    }
    if (!source) {
        source = xkbSource();
    }
    if (source) {
        return KeyboardInputSource{std::move(source)};
    }
    return std::nullopt;
}

std::optional<std::string> LinuxKeyboardInputSources::xkbSource()
{
    const std::optional<std::vector<std::string>> names =
        display_.readStrings(display_.rootWindow(), "_XKB_RULES_NAMES");
    if (!names || names->size() < 3 || !display_.isConnected() || !group_) {
        return std::nullopt;
    }
    const std::vector<std::string> layouts = splitLayouts((*names)[2]);
    const auto group = static_cast<std::size_t>(*group_);
    if (group >= layouts.size() || layouts[group].empty()) {
        return std::nullopt;
    }
    return "xkb:" + layouts[group];
}

foundation::Subscription LinuxKeyboardInputSources::observeSelectionChanges(std::function<void()> callback)
{
    return observers_.add(std::move(callback));
}

}  // namespace quillora::platform
