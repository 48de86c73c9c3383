#include "platform/linux/LinuxKeyboardInputSources.h"

#include "output/CompositionInputModeClassifier.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/X11Display.h"
#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"
#include "support/linux/SessionBusConnection.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that GoogleTest uses as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(LinuxKeyboardInputSourcesTest, "--no-a11y");

// The test's D-Bus services, on a thread and main context of their own, so that the blocking
// calls the sources make from the main thread get their answers.
class ServiceThread {
public:
    ServiceThread()
    {
        std::promise<void> ready;
        thread_ = std::thread([&] {
            g_main_context_push_thread_default(context_);
            loop_ = g_main_loop_new(context_, FALSE);
            ready.set_value();
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
            g_main_context_pop_thread_default(context_);
        });
        ready.get_future().wait();
    }
    ~ServiceThread()
    {
        run([this] { g_main_loop_quit(loop_); });
        thread_.join();
        g_main_context_unref(context_);
    }
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Runs the job on the service thread and waits for it.
    void run(std::function<void()> job)
    {
        std::promise<void> done;
        struct Call {
            std::function<void()> job;
            std::promise<void>* done;
        };
        auto* call = new Call{std::move(job), &done};
        g_main_context_invoke(
            context_,
            [](gpointer data) -> gboolean {
                auto* call = static_cast<Call*>(data);
                call->job();
                call->done->set_value();
                delete call;
                return G_SOURCE_REMOVE;
            },
            call);
        done.get_future().wait();
    }

private:
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

// One object of a fake service: answers each method with what `methods` gives (null: no reply
// value) and each property with what `properties` gives.
struct FakeObject {
    std::function<GVariant*(const std::string& method)> methods;
    std::function<GVariant*(const std::string& property)> properties;

    guint registerOn(GDBusConnection* connection, const char* path, const char* xml)
    {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
                g_dbus_method_invocation_return_value(invocation, static_cast<FakeObject*>(data)->methods(method));
            },
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
               gpointer data) -> GVariant* { return static_cast<FakeObject*>(data)->properties(property); },
            nullptr,
            {},
        };
        const guint id =
            g_dbus_connection_register_object(connection, path, node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        return id;
    }
};

// IBus's daemon as the sources see it: a bus of its own (it answers Hello and AddMatch) with
// the global engine, serialized as IBus does, and its change signal.
class FakeIBus {
public:
    FakeIBus(std::string engine, std::string language) : engine_(std::move(engine)), language_(std::move(language))
    {
        service_.run([this] {
            directory_ = g_dir_make_tmp("fake-ibus-XXXXXX", nullptr);
            gchar* guid = g_dbus_generate_guid();
            server_ = g_dbus_server_new_sync(("unix:path=" + directory_ + "/bus").c_str(), G_DBUS_SERVER_FLAGS_NONE,
                                             guid, nullptr, nullptr, nullptr);
            g_free(guid);
            g_signal_connect(server_, "new-connection", G_CALLBACK(&FakeIBus::connected), this);
            g_dbus_server_start(server_);
            address_ = g_dbus_server_get_client_address(server_);
        });
    }
    ~FakeIBus()
    {
        service_.run([this] {
            g_dbus_server_stop(server_);
            g_object_unref(server_);
            for (GDBusConnection* connection : connections_) {
                g_object_unref(connection);
            }
            std::filesystem::remove_all(directory_);
        });
    }

    const std::string& address() const { return address_; }

    void setEngine(std::string engine, std::string language)
    {
        service_.run([&] {
            engine_ = std::move(engine);
            language_ = std::move(language);
            for (GDBusConnection* connection : connections_) {
                g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/IBus", "org.freedesktop.IBus",
                                              "GlobalEngineChanged", g_variant_new("(s)", engine_.c_str()), nullptr);
                g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            }
        });
    }

private:
    static gboolean connected(GDBusServer*, GDBusConnection* connection, gpointer data)
    {
        auto* self = static_cast<FakeIBus*>(data);
        self->connections_.push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
        self->bus_.registerOn(connection, "/org/freedesktop/DBus",
                              "<node><interface name='org.freedesktop.DBus'>"
                              "<method name='Hello'><arg type='s' direction='out'/></method>"
                              "<method name='AddMatch'><arg type='s' direction='in'/></method>"
                              "<method name='RemoveMatch'><arg type='s' direction='in'/></method>"
                              "</interface></node>");
        self->ibus_.registerOn(connection, "/org/freedesktop/IBus",
                               "<node><interface name='org.freedesktop.IBus'>"
                               "<property name='GlobalEngine' type='v' access='read'/>"
                               "<signal name='GlobalEngineChanged'><arg type='s'/></signal>"
                               "</interface></node>");
        return TRUE;
    }

    GVariant* engineDescription() const
    {
        return g_variant_new("(s@a{sv}ssssssss)", "IBusEngineDesc",
                             g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), engine_.c_str(), engine_.c_str(),
                             "", language_.c_str(), "", "", "", "us");
    }

    std::string engine_;
    std::string language_;
    std::string directory_;
    std::string address_;
    GDBusServer* server_ = nullptr;
    std::vector<GDBusConnection*> connections_;
    FakeObject bus_{
        [](const std::string& method) { return method == "Hello" ? g_variant_new("(s)", ":1.1") : nullptr; }, nullptr};
    FakeObject ibus_{nullptr, [this](const std::string&) { return g_variant_new_variant(engineDescription()); }};
    ServiceThread service_;
};

// Fcitx 5's controller on the desktop's session bus, with one input method.
class FakeFcitx {
public:
    FakeFcitx(std::string method, std::string language) : method_(std::move(method)), language_(std::move(language))
    {
        service_.run([this] {
            connection_ = testing::newSessionBusConnection();
            controller_.registerOn(connection_, "/controller",
                                   "<node><interface name='org.fcitx.Fcitx.Controller1'>"
                                   "<method name='CurrentInputMethod'><arg type='s' direction='out'/></method>"
                                   "<method name='AvailableInputMethods'>"
                                   "<arg type='a(ssssssb)' direction='out'/></method>"
                                   "</interface></node>");
            owner_ = g_bus_own_name_on_connection(connection_, "org.fcitx.Fcitx5", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                                  nullptr, nullptr, nullptr);
        });
    }
    ~FakeFcitx()
    {
        service_.run([this] {
            g_bus_unown_name(owner_);
            g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        });
    }

    void setMethod(std::string method, std::string language)
    {
        service_.run([&] {
            method_ = std::move(method);
            language_ = std::move(language);
        });
    }

private:
    GVariant* answer(const std::string& method) const
    {
        if (method == "CurrentInputMethod") {
            return g_variant_new("(s)", method_.c_str());
        }
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssssssb)"));
        g_variant_builder_add(&list, "(ssssssb)", "keyboard-us", "Keyboard", "", "", "us", "en", FALSE);
        g_variant_builder_add(&list, "(ssssssb)", method_.c_str(), method_.c_str(), "", "", "", language_.c_str(),
                              TRUE);
        return g_variant_new("(a(ssssssb))", &list);
    }

    std::string method_;
    std::string language_;
    GDBusConnection* connection_ = nullptr;
    guint owner_ = 0;
    FakeObject controller_{[this](const std::string& method) { return answer(method); }, nullptr};
    ServiceThread service_;
};

struct SourcesFixture {
    SourcesFixture()
    {
        subscription = sources.observeSelectionChanges([this] {
            EXPECT_TRUE(executor.isMainThread());
            ++notices;
        });
    }

    std::optional<std::string> current()
    {
        return sources.currentKeyboardInputSource().value_or(KeyboardInputSource{}).identifier;
    }

    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    X11Display display;
    LinuxKeyboardInputSources sources{display, executor};
    int notices = 0;
    foundation::Subscription subscription;
};

TEST(LinuxKeyboardInputSourcesTest, TheCurrentGroupsLayoutWithOneNoticePerChange)
{
    ASSERT_EQ(std::system("setxkbmap -layout us,de"), 0);
    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope(executor);
    X11Display display;
    LinuxKeyboardInputSources sources(display, executor);
    int notices = 0;
    const foundation::Subscription subscription = sources.observeSelectionChanges([&] {
        EXPECT_TRUE(executor.isMainThread());
        ++notices;
    });
    EXPECT_EQ(sources.currentKeyboardInputSource(), KeyboardInputSource{"xkb:us"});

    ASSERT_TRUE(XkbLockGroup(display.native(), XkbUseCoreKbd, 1));
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }));
    EXPECT_EQ(sources.currentKeyboardInputSource(), KeyboardInputSource{"xkb:de"});

    ASSERT_TRUE(XkbLockGroup(display.native(), XkbUseCoreKbd, 0));
    ASSERT_TRUE(waitUntil([&] { return notices == 2; }));
    EXPECT_EQ(sources.currentKeyboardInputSource(), KeyboardInputSource{"xkb:us"});
    EXPECT_FALSE(waitUntil([&] { return notices > 2; }, 0.3)) << "one notice per change";
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
}

TEST(LinuxKeyboardInputSourcesTest, IBusGlobalEngineWinsOverTheLayoutAndNotifiesItsChanges)
{
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    const CompositionInputModeClassifier classifier;
    FakeIBus ibus("mozc-jp", "ja");
    setenv("IBUS_ADDRESS", ibus.address().c_str(), 1);
    SourcesFixture fixture;
    ASSERT_TRUE(waitUntil([&] { return fixture.current() == "ibus:japanese:mozc-jp"; }))
        << fixture.current().value_or("(none)");
    EXPECT_TRUE(classifier.isComposingInputSource(fixture.current()));

    ASSERT_TRUE(waitUntil([&] { return fixture.notices >= 1; }));
    fixture.notices = 0;
    ibus.setEngine("xkb:us::eng", "en");
    ASSERT_TRUE(waitUntil([&] { return fixture.notices == 1; }));
    EXPECT_EQ(fixture.current(), "ibus:en:xkb:us::eng");
    EXPECT_FALSE(classifier.isComposingInputSource(fixture.current()));
    EXPECT_FALSE(waitUntil([&] { return fixture.notices > 1; }, 0.3)) << "one notice per change";
    unsetenv("IBUS_ADDRESS");
}

TEST(LinuxKeyboardInputSourcesTest, Fcitx5CurrentInputMethodWithItsLanguage)
{
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    SourcesFixture fixture;
    EXPECT_EQ(fixture.current(), "xkb:us");
    FakeFcitx fcitx("pinyin", "zh_CN");
    ASSERT_TRUE(waitUntil([&] { return fixture.notices >= 1; }));
    EXPECT_EQ(fixture.current(), "fcitx5:chinese:pinyin");

    // Fcitx tells of no change: the next regular read finds it.
    fixture.notices = 0;
    fcitx.setMethod("mozc", "ja");
    ASSERT_TRUE(waitUntil([&] { return fixture.notices == 1; }, LinuxKeyboardInputSources::fcitxPollSeconds + 1));
    EXPECT_EQ(fixture.current(), "fcitx5:japanese:mozc");
}

TEST(LinuxKeyboardInputSourcesTest, AnIBusAddressFileNamingADeadBusFallsBackToTheLayout)
{
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    std::ifstream machineFile("/var/lib/dbus/machine-id");
    std::string machine;
    std::getline(machineFile, machine);
    if (machine.empty()) {
        std::ifstream etc("/etc/machine-id");
        std::getline(etc, machine);
    }
    const std::string display = std::getenv("DISPLAY");
    const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "ibus" / "bus";
    std::filesystem::create_directories(folder);
    const std::string number = display.substr(display.find(':') + 1, display.find('.') - display.find(':') - 1);
    std::ofstream(folder / (machine + "-unix-" + number))
        << "# IBus address file\nIBUS_ADDRESS=unix:path=" << (folder / "gone").string() << "\nIBUS_DAEMON_PID=1\n";

    SourcesFixture fixture;
    EXPECT_EQ(fixture.current(), "xkb:us");
    EXPECT_FALSE(waitUntil([&] { return fixture.current() != "xkb:us"; }, 0.3));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillora::platform
