#include "platform/linux/atspi/AtspiTrust.h"

#include <gio/gio.h>

namespace quillora::platform {

namespace {

constexpr const char* busName = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
// The status is a property of a small service on the session bus; it answers at once or not
// at all.
constexpr int statusCallTimeoutMilliseconds = 250;

}  // namespace

AtspiTrust::AtspiTrust()
{
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (session_ != nullptr) {
        subscription_ = g_dbus_connection_signal_subscribe(
            session_, busName, "org.freedesktop.DBus.Properties", "PropertiesChanged", busPath, statusInterface,
            G_DBUS_SIGNAL_FLAGS_NONE, &AtspiTrust::statusChanged, this, nullptr);
    }
    trusted_ = readEnabled().value_or(false);
}

AtspiTrust::~AtspiTrust()
{
    if (session_ != nullptr) {
        if (subscription_ != 0) {
            g_dbus_connection_signal_unsubscribe(session_, subscription_);
        }
        g_object_unref(session_);
    }
}

std::optional<bool> AtspiTrust::readEnabled()
{
    if (session_ == nullptr) {
        return false;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session_, busName, busPath, "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", statusInterface, "IsEnabled"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  statusCallTimeoutMilliseconds, nullptr, &error);
    if (reply == nullptr) {
        // A slow answer is no answer: taken for "off", it would stop the program's reading of
        // every field, and drop the suggestion under way, whenever the desktop is busy.
        const bool unanswered = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        g_clear_error(&error);
        return unanswered ? std::nullopt : std::optional(false);
    }
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    const bool enabled = g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(boxed);
    g_variant_unref(boxed);
    g_variant_unref(reply);
    return enabled;
}

bool AtspiTrust::check(bool prompt)
{
    std::optional<bool> enabled = readEnabled();
    if (enabled == false && prompt && session_ != nullptr) {
        GVariant* reply = g_dbus_connection_call_sync(
            session_, busName, busPath, "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, statusCallTimeoutMilliseconds, nullptr, nullptr);
        if (reply != nullptr) {
            ++prompts_;
            g_variant_unref(reply);
        }
        enabled = readEnabled();
    }
    if (enabled) {
        update(*enabled);
    }
    return lastKnown();
}

void AtspiTrust::update(bool trusted)
{
    if (trusted_.exchange(trusted) != trusted) {
        subscribers_.callAll();
    }
}

void AtspiTrust::statusChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, void* self)
{
    GVariant* changed = nullptr;
    const char* interface = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    GVariant* enabled = g_variant_lookup_value(changed, "IsEnabled", G_VARIANT_TYPE_BOOLEAN);
    g_variant_unref(changed);
    if (enabled == nullptr) {
        return;
    }
    const bool signalled = g_variant_get_boolean(enabled);
    g_variant_unref(enabled);
    // Signals arrive after the answers that reported their change already, and may be stale
    // by then: the bus's present state decides, and the signal only when the bus is too busy
    // to say.
    auto& trust = *static_cast<AtspiTrust*>(self);
    trust.update(trust.readEnabled().value_or(signalled));
}

}  // namespace quillora::platform
