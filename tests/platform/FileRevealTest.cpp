#include "platform/linux/LinuxUrlOpener.h"

#include "foundation/URLComponents.h"
#include "support/linux/MainContextWait.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillora::platform {
namespace {

constexpr const char* fileManagerInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A stand-in file manager on the session bus: its own connection, served by a thread of its
// own, recording the URIs of each ShowItems call.
class StandInFileManager {
public:
    StandInFileManager()
    {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::mutex mutex;
        std::unique_lock lock(mutex);
        std::condition_variable ready;
        bool registered = false;
        thread_ = std::thread([&] {
            g_main_context_push_thread_default(context_);
            registerObject();
            {
                std::lock_guard guard(mutex);
                registered = true;
            }
            ready.notify_one();
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        ready.wait(lock, [&] { return registered; });
    }
    ~StandInFileManager()
    {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    bool isServing() const { return serving_; }
    std::vector<std::vector<std::string>> calls()
    {
        std::lock_guard guard(callsMutex_);
        return calls_;
    }

private:
    void registerObject()
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address == nullptr) {
            return;
        }
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (connection_ == nullptr) {
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(fileManagerInterface, nullptr);
        static const GDBusInterfaceVTable vtable{&StandInFileManager::handleCall, nullptr, nullptr, {}};
        const guint object = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                               node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
            serving_ = object != 0 && result == 1;
        }
    }

    static void handleCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        auto& manager = *static_cast<StandInFileManager*>(self);
        if (std::string(method) == "ShowItems") {
            GVariantIter* iterator = nullptr;
            const gchar* startupId = nullptr;
            g_variant_get(parameters, "(as&s)", &iterator, &startupId);
            std::vector<std::string> uris;
            const gchar* uri = nullptr;
            while (g_variant_iter_next(iterator, "&s", &uri)) {
                uris.emplace_back(uri);
            }
            g_variant_iter_free(iterator);
            std::lock_guard guard(manager.callsMutex_);
            manager.calls_.push_back(std::move(uris));
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    bool serving_ = false;
    std::mutex callsMutex_;
    std::vector<std::vector<std::string>> calls_;
};

// Runs only on the private bus of tests/support/with-test-session-bus.sh.
class FileRevealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("QUILLORA_TEST_SESSION_BUS") == nullptr) {
            GTEST_SKIP() << "needs the private session bus of with-test-session-bus.sh";
        }
    }

    LinuxUrlOpener opener()
    {
        return LinuxUrlOpener(
            "GNOME", [](const std::vector<std::string>&) { return false; },
            [this](const std::string& url) {
                opened.push_back(url);
                return true;
            });
    }

    std::vector<std::string> opened;
};

TEST_F(FileRevealTest, RevealingAFileAsksTheFileManagerToShowItsURI)
{
    StandInFileManager fileManager;
    ASSERT_TRUE(fileManager.isServing());
    const std::string file = "/tmp/Quillora Reports/Quillora-Debug-2026-12-13T11-45-07Z.md";
    EXPECT_TRUE(opener().revealFile(file));
    ASSERT_TRUE(testing::waitUntil([&] { return !fileManager.calls().empty(); }));
    EXPECT_EQ(fileManager.calls(), (std::vector<std::vector<std::string>>{{foundation::fileURL(file)}}));
    // Its answer, which comes through the main context, opens nothing more.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileRevealTest, WithoutAFileManagerItsFolderIsOpened)
{
    EXPECT_TRUE(opener().revealFile("/tmp/Quillora Reports/report.md"));
    EXPECT_TRUE(opened.empty()) << "opened once the bus said that no file manager is there";
    ASSERT_TRUE(testing::waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"file:///tmp/Quillora%20Reports"});
}

}  // namespace
}  // namespace quillora::platform
