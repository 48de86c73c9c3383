#include "StatusNotifierWatcher.h"

#include "support/linux/MainContextWait.h"

#include <gio/gio.h>

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace quillora::testing {

namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

constexpr const char* watcherIntrospection = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// An item is named by a bus name and an object path, written one after the other.
std::pair<std::string, std::string> splitItem(const std::string& item)
{
    const size_t slash = item.find('/');
    if (slash == std::string::npos) {
        return {item, "/StatusNotifierItem"};
    }
    return {item.substr(0, slash), item.substr(slash)};
}

}  // namespace

bool StatusNotifierWatcher::Pixmap::hasVisiblePixel() const
{
    for (size_t index = 0; index + 3 < argb.size(); index += 4) {
        if (argb[index] != 0) {
            return true;
        }
    }
    return false;
}

StatusNotifierWatcher::StatusNotifierWatcher()
{
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<std::string> started;
    thread_ = std::thread([this, &started] {
        g_main_context_push_thread_default(context_);
        std::string failure;
        serve(failure);
        started.set_value(failure);
        if (failure.empty()) {
            g_main_loop_run(loop_);
        }
        if (registration_ != 0) {
            g_dbus_connection_unregister_object(connection_, registration_);
        }
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_context_pop_thread_default(context_);
    });
    const std::string failure = started.get_future().get();
    if (!failure.empty()) {
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        throw std::runtime_error("the tray host cannot start: " + failure);
    }
}

StatusNotifierWatcher::~StatusNotifierWatcher()
{
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// Runs on the watcher's thread with its context the thread's default, so calls are served there.
void StatusNotifierWatcher::serve(std::string& failure)
{
    GError* error = nullptr;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) {
        failure = "DBUS_SESSION_BUS_ADDRESS is not set";
        return;
    }
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_ == nullptr) {
        failure = error != nullptr ? error->message : "no session bus";
        g_clear_error(&error);
        return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcherIntrospection, nullptr);
    static const GDBusInterfaceVTable table{
        &StatusNotifierWatcher::methodCall, &StatusNotifierWatcher::property, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, watcherPath, node->interfaces[0], &table, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (registration_ == 0) {
        failure = error != nullptr ? error->message : "the object cannot be registered";
        g_clear_error(&error);
        return;
    }
    // Owned before the constructor returns, so a program started next finds the host.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", watcherName, 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    guint32 result = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    if (result != 1 /* primary owner */) {
        failure = "org.kde.StatusNotifierWatcher has another owner";
    }
}

std::vector<std::string> StatusNotifierWatcher::items() const
{
    const std::lock_guard lock(mutex_);
    return items_;
}

void StatusNotifierWatcher::methodCall(GDBusConnection* connection, const char* sender, const char*, const char*,
                                       const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                       void* data)
{
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    const char* argument = nullptr;
    g_variant_get(parameters, "(&s)", &argument);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        // A path alone names an object of the caller; a bus name its usual item path.
        std::string item = argument[0] == '/' ? std::string(sender) + argument : std::string(argument);
        if (item.find('/') == std::string::npos) {
            item += "/StatusNotifierItem";
        }
        {
            const std::lock_guard lock(self->mutex_);
            if (std::ranges::find(self->items_, item) == self->items_.end()) {
                self->items_.push_back(item);
            }
        }
        g_dbus_connection_emit_signal(connection, nullptr, watcherPath, watcherName, "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", item.c_str()), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierWatcher::property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                          GError** error, void* data)
{
    const auto* self = static_cast<const StatusNotifierWatcher*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) {
        return g_variant_new_boolean(TRUE);
    }
    if (g_strcmp0(name, "ProtocolVersion") == 0) {
        return g_variant_new_int32(0);
    }
    if (g_strcmp0(name, "RegisteredStatusNotifierItems") == 0) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const std::string& item : self->items()) {
            g_variant_builder_add(&builder, "s", item.c_str());
        }
        return g_variant_builder_end(&builder);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

GVariant* StatusNotifierWatcher::itemProperty(const std::string& item, const char* name) const
{
    const auto [service, path] = splitItem(item);
    GVariant* reply =
        callItem(service, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", itemInterface, name));
    if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// The item may live in this very process (a Qt tray icon of the test), whose objects answer
// only while its main context runs: the call is made without blocking and the context runs
// until the answer comes.
GVariant* StatusNotifierWatcher::callItem(const std::string& service, const std::string& path, const char* interface,
                                          const char* method, GVariant* parameters) const
{
    struct Pending {
        bool done = false;
        GVariant* reply = nullptr;
    };
    auto pending = std::make_shared<Pending>();
    g_dbus_connection_call(
        connection_, service.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<std::shared_ptr<Pending>*>(data);
            (*held)->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            (*held)->done = true;
            delete held;
        },
        new std::shared_ptr<Pending>(pending));
    waitUntil([&] { return pending->done; }, 6.0);
    GVariant* reply = pending->reply;
    pending->reply = nullptr;
    return reply;
}

std::optional<std::string> StatusNotifierWatcher::toolTipTitle(const std::string& item) const
{
    GVariant* toolTip = itemProperty(item, "ToolTip");
    if (toolTip == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> title;
    if (g_variant_is_of_type(toolTip, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
        GVariant* child = g_variant_get_child_value(toolTip, 2);
        title = g_variant_get_string(child, nullptr);
        g_variant_unref(child);
    }
    g_variant_unref(toolTip);
    return title;
}

std::optional<StatusNotifierWatcher::Pixmap> StatusNotifierWatcher::iconPixmap(const std::string& item) const
{
    GVariant* pixmaps = itemProperty(item, "IconPixmap");
    if (pixmaps == nullptr) {
        return std::nullopt;
    }
    std::optional<Pixmap> largest;
    if (g_variant_is_of_type(pixmaps, G_VARIANT_TYPE("a(iiay)"))) {
        GVariantIter iterator;
        g_variant_iter_init(&iterator, pixmaps);
        gint32 width = 0;
        gint32 height = 0;
        GVariant* bytes = nullptr;
        while (g_variant_iter_next(&iterator, "(ii@ay)", &width, &height, &bytes)) {
            if (!largest || width * height > largest->width * largest->height) {
                gsize length = 0;
                const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
                largest = Pixmap{width, height, std::vector<uint8_t>(data, data + length)};
            }
            g_variant_unref(bytes);
        }
    }
    g_variant_unref(pixmaps);
    return largest;
}

std::string StatusNotifierWatcher::iconName(const std::string& item) const
{
    GVariant* name = itemProperty(item, "IconName");
    if (name == nullptr) {
        return {};
    }
    std::string result = g_variant_is_of_type(name, G_VARIANT_TYPE_STRING) ? g_variant_get_string(name, nullptr) : "";
    g_variant_unref(name);
    return result;
}

bool StatusNotifierWatcher::activate(const std::string& item, int x, int y) const
{
    const auto [service, path] = splitItem(item);
    GVariant* reply = callItem(service, path, itemInterface, "Activate", g_variant_new("(ii)", x, y));
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

std::vector<std::string> statusNotifierItemBusNames()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return {};
    }
    std::vector<std::string> names;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
        GVariantIter* iterator = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &iterator);
        while (g_variant_iter_next(iterator, "&s", &name)) {
            if (std::string_view(name).starts_with(itemInterface)) {
                names.emplace_back(name);
            }
        }
        g_variant_iter_free(iterator);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return names;
}

}  // namespace quillora::testing
