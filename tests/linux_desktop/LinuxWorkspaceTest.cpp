#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/GLibMainExecutor.h"
#include "support/DebugOutputCapture.h"
#include "support/MissingComponent.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/TestField.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillora::platform {
namespace {

using foundation::MainExecutor;
using testing::TestField;
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(LinuxWorkspaceTest, "--no-a11y --wm");
QUILLORA_DESKTOP_SUITE(LinuxWorkspaceWithoutWindowManagerTest, "--no-a11y");

// The client window titled `title`, as the test finds it without the code under test.
XWindowId windowTitled(X11Display& display, const std::string& title)
{
    std::vector<XWindowId> candidates =
        display.readWindows(display.rootWindow(), "_NET_CLIENT_LIST").value_or(std::vector<XWindowId>{});
    display.trap([&](Display* native) {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        if (XQueryTree(native, display.rootWindow(), &root, &parent, &list, &count) != 0) {
            candidates.insert(candidates.end(), list, list + count);
            XFree(list);
        }
    });
    for (const XWindowId window : candidates) {
        if (display.readUtf8String(window, "_NET_WM_NAME") == title) {
            return window;
        }
    }
    return 0;
}

// The client window titled `title` once the window manager lists it; 0 after 5 seconds.
XWindowId waitForWindow(X11Display& display, const std::string& title)
{
    XWindowId window = 0;
    testing::waitUntil([&] { return (window = windowTitled(display, title)) != 0; });
    return window;
}

// Lets the X server answer every request so far and runs what its events caused.
void settle(X11Display& display)
{
    display.trap([](Display* native) { XSync(native, False); });
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

ProcessIdentifier processOf(X11Display& display, XWindowId window)
{
    return static_cast<ProcessIdentifier>(display.readCardinal(window, "_NET_WM_PID").value_or(0));
}

// Asks the window manager to activate `window`, as a pager does.
void requestActivation(X11Display& display, XWindowId window)
{
    ASSERT_TRUE(display.trap([&](Display* native) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = display.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // from a pager
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(native, display.rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }));
}

std::unique_ptr<TestField> startField(TestFieldToolkit toolkit, const std::string& title,
                                      std::vector<std::string> environment = {})
{
    TestFieldOptions options;
    options.title = title;
    options.instance = toolkit == TestFieldToolkit::qt ? "quillora-test-field-qt" : "quillora-test-field-gtk";
    options.className = toolkit == TestFieldToolkit::qt ? "Quillora-test-field-qt" : "Quillora-test-field-gtk";
    options.environment = std::move(environment);
    options.qtAccessibility = false;
    return TestField::start(toolkit, options);
}

class WorkspaceFixture : public ::testing::Test {
protected:
    GLibMainExecutor executor;
    MainExecutor::Scope scope{executor};
    X11Display display;
    LinuxWorkspace workspace{display, executor, LinuxApplicationIdentity("dev.quillora.app.test")};
};

class LinuxWorkspaceTest : public WorkspaceFixture {};
class LinuxWorkspaceWithoutWindowManagerTest : public WorkspaceFixture {};

TEST_F(LinuxWorkspaceTest, FollowsTheWindowManagersActivationsWithOneNoticeEach)
{
    auto qt = startField(TestFieldToolkit::qt, "Workspace Qt");
    auto gtk = startField(TestFieldToolkit::gtk, "Workspace GTK");
    const XWindowId qtWindow = waitForWindow(display, "Workspace Qt");
    const XWindowId gtkWindow = waitForWindow(display, "Workspace GTK");
    ASSERT_NE(qtWindow, 0U);
    ASSERT_NE(gtkWindow, 0U);
    const ProcessIdentifier qtProcess = processOf(display, qtWindow);
    const ProcessIdentifier gtkProcess = processOf(display, gtkWindow);

    // openbox focuses a new window: the one started last.
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace.frontmostApplication();
        return front && front->processIdentifier == gtkProcess;
    }));
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, "quillora-test-field-gtk");
    EXPECT_EQ(workspace.frontmostApplication()->activationPolicy, ActivationPolicy::regular);

    std::vector<RunningApplication> notices;
    const auto subscription =
        workspace.didActivateApplication().sink([&](const RunningApplication& app) { notices.push_back(app); });
    settle(display);  // the activations of the start
    notices.clear();
    requestActivation(display, qtWindow);
    EXPECT_TRUE(notices.empty());  // never inside the call
    ASSERT_TRUE(waitUntil([&] { return !notices.empty(); }));
    settle(display);
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].processIdentifier, qtProcess);

    // Both in launch order.
    const auto running = workspace.runningApplications();
    std::vector<ProcessIdentifier> order;
    for (const auto& app : running) {
        order.push_back(app.processIdentifier);
    }
    EXPECT_EQ(order, (std::vector<ProcessIdentifier>{qtProcess, gtkProcess}));
}

TEST_F(LinuxWorkspaceTest, AServerTooBusyToAnswerLeavesTheFrontmostApplicationAsItWas)
{
    auto gtk = startField(TestFieldToolkit::gtk, "Workspace busy");
    const XWindowId window = waitForWindow(display, "Workspace busy");
    ASSERT_NE(window, 0U);
    const ProcessIdentifier process = processOf(display, window);
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace.frontmostApplication();
        return front && front->processIdentifier == process;
    }));

    // Another client holds the server: the look at the active window gets no answer in time.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabServer(other);
    XSync(other, False);
    const auto busy = workspace.frontmostApplication();
    const bool answered = display.isResponsive();
    XUngrabServer(other);
    XCloseDisplay(other);
    EXPECT_FALSE(answered) << "the server answered although another client held it";
    ASSERT_TRUE(busy.has_value()) << "a server that did not answer was taken for one without an active window";
    EXPECT_EQ(busy->processIdentifier, process);

    ASSERT_TRUE(waitUntil([&] { return display.isResponsive(); }));
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, process);
}

TEST_F(LinuxWorkspaceTest, NamesAnApplicationByItsLaunchedDesktopFile)
{
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "launched";
    std::filesystem::create_directories(folder);
    const auto desktopFile = folder / "org.quillora.TestFieldQt.desktop";
    std::ofstream(desktopFile) << "[Desktop Entry]\nType=Application\nName=Quillora Test Field\nExec=true\n";
    auto field =
        startField(TestFieldToolkit::qt, "Launched field", {"GIO_LAUNCHED_DESKTOP_FILE=" + desktopFile.string()});
    const ProcessIdentifier process = processOf(display, waitForWindow(display, "Launched field"));

    const auto application = workspace.runningApplication(process);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleIdentifier, "org.quillora.TestFieldQt");
    EXPECT_EQ(application->localizedName, "Quillora Test Field");
    EXPECT_EQ(application->bundleLocation,
              std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe").parent_path().string());
}

// An application described before its window told who it is (a window being mapped; one that
// took the id of a window the window manager still named as active) is named as soon as it
// tells, not only when the description would grow old.
TEST_F(LinuxWorkspaceTest, AnApplicationDescribedBeforeItsWindowToldWhoItIsIsNamedOnceItTells)
{
    auto field = startField(TestFieldToolkit::gtk, "Unnamed field");
    const XWindowId window = waitForWindow(display, "Unnamed field");
    ASSERT_NE(window, 0U);
    ASSERT_TRUE(waitUntil([&] { return display.readWindow(display.rootWindow(), "_NET_ACTIVE_WINDOW") == window; }));
    ASSERT_TRUE(display.trap([&](Display* native) { XDeleteProperty(native, window, XA_WM_CLASS); }));
    settle(display);

    LinuxWorkspace fresh{display, executor, LinuxApplicationIdentity("dev.quillora.app.test")};
    const auto unnamed = fresh.frontmostApplication();
    ASSERT_TRUE(unnamed);
    ASSERT_FALSE(unnamed->bundleIdentifier) << *unnamed->bundleIdentifier;

    ASSERT_TRUE(display.trap([&](Display* native) {
        XClassHint hint{const_cast<char*>("quillora-test-field-gtk"), const_cast<char*>("Quillora-test-field-gtk")};
        XSetClassHint(native, window, &hint);
    }));
    settle(display);
    EXPECT_TRUE(waitUntil([&] { return fresh.frontmostApplication()->bundleIdentifier == "quillora-test-field-gtk"; },
                          LinuxWorkspace::frontmostLifetime / 2));
}

TEST_F(LinuxWorkspaceTest, NamesThisProgramByItsOwnIdentifier)
{
    // A window of this process whose class names another application.
    Window window = 0;
    ASSERT_TRUE(display.trap([&](Display* native) {
        window = XCreateSimpleWindow(native, display.rootWindow(), 0, 0, 50, 50, 0, 0, 0);
        const long pid = getpid();
        XChangeProperty(native, window, display.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XClassHint hint{const_cast<char*>("google-chrome"), const_cast<char*>("Google-chrome")};
        XSetClassHint(native, window, &hint);
        XMapWindow(native, window);
    }));
    ASSERT_TRUE(waitUntil(
        [&] { return workspace.runningApplication(getpid())->activationPolicy == ActivationPolicy::regular; }));
    EXPECT_EQ(workspace.runningApplication(getpid())->bundleIdentifier, "dev.quillora.app.test");
    display.trap([&](Display* native) { XDestroyWindow(native, window); });
}

TEST_F(LinuxWorkspaceTest, RefusesToEndAnotherProgram)
{
    auto field = startField(TestFieldToolkit::gtk, "Kept field");
    const ProcessIdentifier process = processOf(display, waitForWindow(display, "Kept field"));
    ASSERT_GT(process, 0);
    testing::DebugOutputCapture capture;
    EXPECT_FALSE(workspace.terminate(process));
    EXPECT_EQ(capture.takeLines().size(), 1U);
    EXPECT_TRUE(field->sync());
    EXPECT_EQ(::kill(process, 0), 0);
}

TEST_F(LinuxWorkspaceWithoutWindowManagerTest, FollowsTheInputFocus)
{
    auto qt = startField(TestFieldToolkit::qt, "Focus Qt");
    auto gtk = startField(TestFieldToolkit::gtk, "Focus GTK");
    const XWindowId qtWindow = waitForWindow(display, "Focus Qt");
    const XWindowId gtkWindow = waitForWindow(display, "Focus GTK");
    std::vector<ProcessIdentifier> notices;
    const auto subscription = workspace.didActivateApplication().sink(
        [&](const RunningApplication& app) { notices.push_back(app.processIdentifier); });
    const auto focus = [&](XWindowId window) {
        return display.trap([&](Display* native) { XSetInputFocus(native, window, RevertToPointerRoot, CurrentTime); });
    };
    // The fields take the focus as they start, and the watch may or may not have told of that
    // yet. Focusing the Qt field settles it: its notice comes, unless the watch had already
    // seen that field frontmost; either way every focus change after it is one the watch sees.
    ASSERT_TRUE(focus(qtWindow));
    waitUntil([&] { return !notices.empty() && notices.back() == processOf(display, qtWindow); }, 2.0);
    ASSERT_EQ(workspace.frontmostApplication()->processIdentifier, processOf(display, qtWindow));
    notices.clear();

    std::vector<ProcessIdentifier> expectedNotices;
    for (const XWindowId window : {gtkWindow, qtWindow, gtkWindow}) {
        const ProcessIdentifier expected = processOf(display, window);
        expectedNotices.push_back(expected);
        ASSERT_TRUE(focus(window));
        // One look every 0.25 s; the bound only keeps a broken watch from hanging the test,
        // since a loaded machine can hold the look back well beyond its period.
        EXPECT_TRUE(waitUntil([&] { return !notices.empty() && notices.back() == expected; }, 5.0))
            << "window of process " << expected;
        EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, expected);
    }
    EXPECT_EQ(notices, expectedNotices);
}

}  // namespace
}  // namespace quillora::platform

namespace quillora::platform {
namespace {

QUILLORA_DESKTOP_SUITE(LinuxWorkspaceWakeTest, "--no-a11y");
QUILLORA_DESKTOP_SUITE(LinuxWorkspaceWithoutSystemBusTest, "--no-a11y");

GDBusConnection* connectToBus(const std::string& address)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection, nullptr) << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    return connection;
}

void callBus(GDBusConnection* connection, const char* method, GVariant* parameters)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        method == std::string("BecomeMonitor") ? "org.freedesktop.DBus.Monitoring" : "org.freedesktop.DBus", method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(reply, nullptr) << method << ": " << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
}

// A message bus of the test's own, standing in for the system bus, with a fake logind on it.
class PrivateSystemBus {
public:
    PrivateSystemBus()
    {
        GError* error = nullptr;
        daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session", "--nofork",
                                   "--print-address=1", nullptr);
        if (daemon_ == nullptr) {
            g_clear_error(&error);
            return;
        }
        GDataInputStream* output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        char* line = g_data_input_stream_read_line(output, nullptr, nullptr, nullptr);
        g_object_unref(output);
        if (line != nullptr) {
            address = line;
            g_free(line);
        }
    }
    ~PrivateSystemBus()
    {
        for (GDBusConnection* connection : {logind, monitor}) {
            if (connection != nullptr) {
                g_dbus_connection_close_sync(connection, nullptr, nullptr);
                g_object_unref(connection);
            }
        }
        if (daemon_ != nullptr) {
            g_subprocess_force_exit(daemon_);
            g_subprocess_wait(daemon_, nullptr, nullptr);
            g_object_unref(daemon_);
        }
    }

    // Owns logind's name, and watches for a connection that asks for PrepareForSleep.
    void startLogind()
    {
        logind = connectToBus(address);
        callBus(logind, "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0));
        monitor = connectToBus(address);
        g_dbus_connection_add_filter(monitor, &PrivateSystemBus::seen, this, nullptr);
        const char* rules[] = {"type='method_call',member='AddMatch'", nullptr};
        callBus(monitor, "BecomeMonitor", g_variant_new("(^asu)", rules, 0));
    }

    void prepareForSleep(bool sleeping)
    {
        g_dbus_connection_emit_signal(logind, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      "PrepareForSleep", g_variant_new("(b)", sleeping), nullptr);
        g_dbus_connection_flush_sync(logind, nullptr, nullptr);
    }

    std::string address;
    GDBusConnection* logind = nullptr;
    GDBusConnection* monitor = nullptr;
    // Set from GDBus's worker thread.
    std::atomic<bool> sleepWatched{false};

private:
    static GDBusMessage* seen(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        GVariant* body = g_dbus_message_get_body(message);
        if (incoming && g_strcmp0(g_dbus_message_get_member(message), "AddMatch") == 0 && body != nullptr &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
            const char* rule = nullptr;
            g_variant_get(body, "(&s)", &rule);
            if (std::string(rule).find("PrepareForSleep") != std::string::npos) {
                static_cast<PrivateSystemBus*>(data)->sleepWatched = true;
            }
        }
        return message;
    }

    GSubprocess* daemon_ = nullptr;
};

TEST(LinuxWorkspaceWakeTest, WakesOnceWhenLogindSaysTheMachineWoke)
{
    PrivateSystemBus bus;
    if (bus.address.empty()) {
        QUILLORA_MISSING_COMPONENT("dbus-daemon did not start; scripts/setup installs it");
    }
    bus.startLogind();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
    GLibMainExecutor executor;
    MainExecutor::Scope scope(executor);
    X11Display display;
    LinuxWorkspace workspace(display, executor, LinuxApplicationIdentity("dev.quillora.app.test"));
    int wakes = 0;
    bool onMainThread = true;
    const auto subscription = workspace.didWake().sink([&](std::monostate) {
        ++wakes;
        onMainThread = onMainThread && executor.isMainThread();
    });
    ASSERT_TRUE(waitUntil([&] { return bus.sleepWatched.load(); }));

    bus.prepareForSleep(true);
    bus.prepareForSleep(false);
    // Sent in order on one connection: the wake comes after the sleep was seen.
    ASSERT_TRUE(waitUntil([&] { return wakes > 0; }));
    settle(display);
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(onMainThread);
}

TEST(LinuxWorkspaceWithoutSystemBusTest, LogsOneLineAndRunsOn)
{
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillora-system-bus", 1);
    GLibMainExecutor executor;
    MainExecutor::Scope scope(executor);
    X11Display display;
    std::optional<testing::DebugOutputCapture> capture;
    capture.emplace();
    LinuxWorkspace workspace(display, executor, LinuxApplicationIdentity("dev.quillora.app.test"));
    // Each request for the system bus is tried on a thread of its own, so the answers come back
    // in either order; the workspace's line is written on this thread when its answer is
    // dispatched, so capturing afresh between turns of the main loop loses nothing.
    std::vector<std::string> lines;
    const bool logged = waitUntil([&] {
        lines = capture->takeLines();
        capture.emplace();
        return !lines.empty();
    });
    capture.reset();
    ASSERT_TRUE(logged);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("[LinuxWorkspace] ")) << lines[0];
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
}

}  // namespace
}  // namespace quillora::platform
