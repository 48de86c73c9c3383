#include "platform/linux/PortalColorScheme.h"

#include <gio/gio.h>

#include <cstring>

namespace quillora::platform {

PortalColorScheme::PortalColorScheme()
{
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection_ == nullptr) {
        g_clear_error(&error);
        return;
    }
    // Subscribed before the read, so that a change between the two is not lost. Any sender:
    // the portal's well-known name may be taken after we start.
    subscription_ = g_dbus_connection_signal_subscribe(connection_, nullptr, settingsInterface, "SettingChanged",
                                                       portalPath, appearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                                       &PortalColorScheme::onSettingChanged, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(connection_, portalName, portalPath, settingsInterface, "Read",
                                                  g_variant_new("(ss)", appearanceNamespace, colorSchemeKey),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, readTimeoutMs,
                                                  nullptr, &error);
    if (reply == nullptr) {
        // A portal that is there but slow (still starting with the session) is read again without
        // waiting for it; its answer comes through the main context.
        const bool late = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        g_clear_error(&error);
        if (late) {
            lateRead_ = g_cancellable_new();
            g_dbus_connection_call(connection_, portalName, portalPath, settingsInterface, "Read",
                                   g_variant_new("(ss)", appearanceNamespace, colorSchemeKey), G_VARIANT_TYPE("(v)"),
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, lateReadTimeoutMs, lateRead_,
                                   &PortalColorScheme::onLateRead, this);
        }
        return;
    }
    if (const auto scheme = schemeOfReply(reply)) {
        scheme_ = *scheme;
    }
    g_variant_unref(reply);
}

void PortalColorScheme::onLateRead(GObject* source, GAsyncResult* result, void* self)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        // Cancelled when the object went: nothing of it is touched then.
        g_clear_error(&error);
        return;
    }
    if (const auto scheme = schemeOfReply(reply)) {
        static_cast<PortalColorScheme*>(self)->update(*scheme);
    }
    g_variant_unref(reply);
}

std::optional<DesktopColorScheme> PortalColorScheme::schemeOfReply(GVariant* reply)
{
    GVariant* value = g_variant_get_child_value(reply, 0);
    const auto scheme = schemeOf(value);
    g_variant_unref(value);
    return scheme;
}

PortalColorScheme::~PortalColorScheme()
{
    if (lateRead_ != nullptr) {
        g_cancellable_cancel(lateRead_);
        g_object_unref(lateRead_);
    }
    if (connection_ != nullptr) {
        if (subscription_ != 0) {
            g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        }
        g_object_unref(connection_);
    }
}

std::optional<DesktopColorScheme> PortalColorScheme::schemeOf(GVariant* value)
{
    GVariant* inner = g_variant_ref(value);
    // The portal's Read wraps the value in a variant, and some portals wrap it once more.
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* unwrapped = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = unwrapped;
    }
    std::optional<DesktopColorScheme> scheme;
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        scheme = g_variant_get_uint32(inner) == 1 ? DesktopColorScheme::dark : DesktopColorScheme::light;
    } else if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT32)) {
        scheme = g_variant_get_int32(inner) == 1 ? DesktopColorScheme::dark : DesktopColorScheme::light;
    }
    g_variant_unref(inner);
    return scheme;
}

void PortalColorScheme::onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                         GVariant* parameters, void* self)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
        return;
    }
    const char* nameSpace = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
    if (std::strcmp(nameSpace, appearanceNamespace) == 0 && std::strcmp(key, colorSchemeKey) == 0) {
        if (const auto scheme = schemeOf(value)) {
            static_cast<PortalColorScheme*>(self)->update(*scheme);
        }
    }
    g_variant_unref(value);
}

void PortalColorScheme::update(DesktopColorScheme scheme)
{
    if (scheme != scheme_) {
        scheme_ = scheme;
        observers_.callAll();
    }
}

}  // namespace quillora::platform
