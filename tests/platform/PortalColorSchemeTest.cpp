#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/linux/PortalColorScheme.h"

namespace quillora::platform {
namespace {

constexpr const char* kSettingsInterfaceXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

// A desktop portal of the test's own on the private session bus, served on a thread of its own
// (a call from the main thread to an object served there would wait on itself). Its Read answers
// the colour scheme wrapped in a second variant, as some portals do.
class StandInPortal {
public:
    // Answers each Read `delay` after it came.
    explicit StandInPortal(std::uint32_t scheme, std::chrono::milliseconds delay = {}) : scheme_(scheme), delay_(delay)
    {
        std::promise<bool> ready;
        std::future<bool> started = ready.get_future();
        thread_ = std::thread([this, &ready] { serve(ready); });
        if (!started.get()) {
            thread_.join();
            throw std::runtime_error("the stand-in portal could not take its name");
        }
    }
    ~StandInPortal()
    {
        g_main_loop_quit(loop_);
        thread_.join();
    }

    void changeScheme(std::uint32_t scheme)
    {
        scheme_ = scheme;
        g_dbus_connection_emit_signal(connection_, nullptr, PortalColorScheme::portalPath,
                                      PortalColorScheme::settingsInterface, "SettingChanged",
                                      g_variant_new("(ssv)", PortalColorScheme::appearanceNamespace,
                                                    PortalColorScheme::colorSchemeKey, g_variant_new_uint32(scheme)),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    void serve(std::promise<bool>& ready)
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kSettingsInterfaceXml, nullptr);
        static const GDBusInterfaceVTable vtable{&StandInPortal::onCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, PortalColorScheme::portalPath, node->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", PortalColorScheme::portalName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        std::uint32_t result = 0;
        if (reply != nullptr) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        ready.set_value(result == 1);
        if (result == 1) {
            g_main_loop_run(loop_);
        }
        g_dbus_node_info_unref(node);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                       GDBusMethodInvocation* invocation, void* self)
    {
        auto* portal = static_cast<StandInPortal*>(self);
        const std::uint32_t scheme = portal->scheme_;
        if (portal->delay_.count() == 0) {
            answer(invocation, scheme);
            return;
        }
        // Later, from the portal's own thread.
        GSource* later = g_timeout_source_new(static_cast<guint>(portal->delay_.count()));
        auto* pending = new std::pair<GDBusMethodInvocation*, std::uint32_t>(invocation, scheme);
        g_source_set_callback(
            later,
            [](void* data) -> gboolean {
                const std::unique_ptr<std::pair<GDBusMethodInvocation*, std::uint32_t>> call(
                    static_cast<std::pair<GDBusMethodInvocation*, std::uint32_t>*>(data));
                answer(call->first, call->second);
                return G_SOURCE_REMOVE;
            },
            pending, nullptr);
        g_source_attach(later, g_main_context_get_thread_default());
        g_source_unref(later);
    }

    static void answer(GDBusMethodInvocation* invocation, std::uint32_t scheme)
    {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
    }

    std::atomic<std::uint32_t> scheme_;
    std::chrono::milliseconds delay_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
};

// Runs the main thread's GLib main context until `done` holds, for at most five seconds.
bool runMainContextUntil(const std::function<bool()>& done)
{
    bool timedOut = false;
    const guint timeout = g_timeout_add_seconds(
        5,
        [](void* flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done() && !timedOut) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timedOut) {
        g_source_remove(timeout);
    }
    return done();
}

TEST(PortalColorSchemeValues, NumbersAndNestedVariantsGiveTheScheme)
{
    struct Case {
        GVariant* value;
        std::optional<DesktopColorScheme> scheme;
    };
    for (const Case& c : {
             Case{g_variant_new_uint32(1), DesktopColorScheme::dark},
             Case{g_variant_new_uint32(0), DesktopColorScheme::light},
             Case{g_variant_new_uint32(2), DesktopColorScheme::light},
             Case{g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(1))), DesktopColorScheme::dark},
             Case{g_variant_new_int32(1), DesktopColorScheme::dark},
             Case{g_variant_new_string("dark"), std::nullopt},
         }) {
        g_variant_ref_sink(c.value);
        EXPECT_EQ(PortalColorScheme::schemeOf(c.value), c.scheme) << g_variant_print(c.value, TRUE);
        g_variant_unref(c.value);
    }
}

// On the private session bus of the test run only, never on the user's.
class PortalColorSchemeOnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("QUILLORA_PRIVATE_SESSION_BUS") == nullptr) {
            GTEST_SKIP() << "runs under its own dbus-run-session (the PortalColorScheme test of CTest)";
        }
    }
};

TEST_F(PortalColorSchemeOnPrivateBus, ReadsThePortalAndFollowsItsChanges)
{
    StandInPortal portal(1);
    PortalColorScheme scheme;
    EXPECT_EQ(scheme.colorScheme(), DesktopColorScheme::dark);

    int changes = 0;
    const auto subscription = scheme.observe([&] { ++changes; });
    portal.changeScheme(0);
    EXPECT_TRUE(runMainContextUntil([&] { return changes > 0; }));
    EXPECT_EQ(scheme.colorScheme(), DesktopColorScheme::light);
    EXPECT_EQ(changes, 1);
}

// A portal slower than the first read's bound (one still starting with the session) is not
// waited for: its answer comes later, as a change.
TEST_F(PortalColorSchemeOnPrivateBus, ASlowPortalIsNotWaitedForAndItsLateAnswerCounts)
{
    StandInPortal portal(1, std::chrono::milliseconds(2000));
    const auto started = std::chrono::steady_clock::now();
    PortalColorScheme scheme;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1.0);
    EXPECT_EQ(scheme.colorScheme(), DesktopColorScheme::light) << "not known yet";

    int changes = 0;
    const auto subscription = scheme.observe([&] { ++changes; });
    EXPECT_TRUE(runMainContextUntil([&] { return changes > 0; }));
    EXPECT_EQ(scheme.colorScheme(), DesktopColorScheme::dark);
}

TEST_F(PortalColorSchemeOnPrivateBus, WithoutAPortalTheSchemeIsLight)
{
    PortalColorScheme scheme;
    EXPECT_EQ(scheme.colorScheme(), DesktopColorScheme::light);
}

}  // namespace
}  // namespace quillora::platform
