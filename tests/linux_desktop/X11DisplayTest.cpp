#include "platform/linux/X11Display.h"

#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <glib.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(X11DisplayTest, "--no-a11y");
QUILLORA_DESKTOP_SUITE(X11DisplayLossTest, "--no-a11y");
QUILLORA_DESKTOP_SUITE(X11DisplayWithoutQtGlibTest, "--no-a11y");

XWindowId createWindow(X11Display& display)
{
    XWindowId window = 0;
    EXPECT_TRUE(display.trap(
        [&](Display* native) { window = XCreateSimpleWindow(native, display.rootWindow(), 0, 0, 10, 10, 0, 0, 0); }));
    return window;
}

void setProperty(X11Display& display, XWindowId window, const std::string& name, XAtomId type, int format,
                 const void* data, int count)
{
    ASSERT_TRUE(display.trap([&](Display* native) {
        XChangeProperty(native, window, display.atom(name), type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), count);
    }));
}

TEST(X11DisplayTest, ReadsPropertiesAsTypedOrAsNothing)
{
    X11Display display;
    const XWindowId window = createWindow(display);
    const long cardinals[] = {3, 4294967295L};
    setProperty(display, window, "TEST_CARDINALS", XA_CARDINAL, 32, cardinals, 2);
    const long windows[] = {static_cast<long>(display.rootWindow())};
    setProperty(display, window, "TEST_WINDOW", XA_WINDOW, 32, windows, 1);
    const long atoms[] = {static_cast<long>(display.atom("UTF8_STRING")), static_cast<long>(XA_STRING)};
    setProperty(display, window, "TEST_ATOMS", XA_ATOM, 32, atoms, 2);
    const std::string title = "Grüße — ✓";
    setProperty(display, window, "_NET_WM_NAME", display.atom("UTF8_STRING"), 8, title.data(),
                static_cast<int>(title.size()));
    const std::string invalidUtf8 = "ab\xff";
    setProperty(display, window, "TEST_BAD_UTF8", display.atom("UTF8_STRING"), 8, invalidUtf8.data(), 3);
    const char wmClass[] = "caf\xe9\0Caf\xe9";  // Latin-1, NUL-separated
    setProperty(display, window, "WM_CLASS", XA_STRING, 8, wmClass, sizeof wmClass);
    setProperty(display, window, "TEST_EMPTY", XA_CARDINAL, 32, cardinals, 0);

    using Read = std::function<bool()>;
    const struct {
        const char* name;
        Read matches;
    } cases[] = {
        {"cardinal list",
         [&] {
             return display.readCardinals(window, "TEST_CARDINALS") == std::vector<std::uint32_t>{3, 4294967295U};
         }},
        {"first cardinal", [&] { return display.readCardinal(window, "TEST_CARDINALS") == 3U; }},
        {"window", [&] { return display.readWindow(window, "TEST_WINDOW") == display.rootWindow(); }},
        {"atom list",
         [&] {
             return display.readAtoms(window, "TEST_ATOMS") ==
                    std::vector<XAtomId>{display.atom("UTF8_STRING"), XA_STRING};
         }},
        {"UTF-8 title", [&] { return display.readUtf8String(window, "_NET_WM_NAME") == title; }},
        {"Latin-1 list as UTF-8",
         [&] {
             return display.readStrings(window, "WM_CLASS") == std::vector<std::string>{"café", "Café"};
         }},
        {"present but empty",
         [&] { return display.readCardinals(window, "TEST_EMPTY") == std::vector<std::uint32_t>{}; }},
        {"empty has no first item", [&] { return display.readCardinal(window, "TEST_EMPTY") == std::nullopt; }},
        {"absent", [&] { return display.readCardinals(window, "TEST_ABSENT") == std::nullopt; }},
        {"cardinals read as windows", [&] { return display.readWindows(window, "TEST_CARDINALS") == std::nullopt; }},
        {"UTF-8 read as STRING", [&] { return display.readString(window, "_NET_WM_NAME") == std::nullopt; }},
        {"STRING read as UTF-8", [&] { return display.readUtf8String(window, "WM_CLASS") == std::nullopt; }},
        {"invalid UTF-8", [&] { return display.readUtf8String(window, "TEST_BAD_UTF8") == std::nullopt; }},
    };
    for (const auto& testCase : cases) {
        EXPECT_TRUE(testCase.matches()) << testCase.name;
    }
    EXPECT_EQ(display.atom("TEST_CARDINALS"), display.atom("TEST_CARDINALS"));
    EXPECT_EQ(display.atomName(display.atom("TEST_CARDINALS")), "TEST_CARDINALS");
}

TEST(X11DisplayTest, RequestsOnADestroyedWindowFailWithoutEndingTheProgram)
{
    X11Display display;
    const XWindowId window = createWindow(display);
    ASSERT_TRUE(display.trap([&](Display* native) { XDestroyWindow(native, window); }));

    EXPECT_FALSE(display.trap([&](Display* native) { XMapWindow(native, window); }));
    EXPECT_EQ(display.readCardinals(window, "TEST_CARDINALS"), std::nullopt);
    EXPECT_EQ(display.readUtf8String(window, "_NET_WM_NAME"), std::nullopt);
    EXPECT_TRUE(display.trap([&](Display* native) { XMapWindow(native, display.rootWindow()); }))
        << "a failed request leaves the next one alone";
    EXPECT_TRUE(display.isConnected());
}

TEST(X11DisplayTest, DeliversEventsFromTheMainContext)
{
    X11Display display;
    const XWindowId window = createWindow(display);
    std::vector<std::string> changed;
    const foundation::Subscription subscription = display.addEventHandler([&](const XEvent& event) {
        if (event.type == PropertyNotify && event.xproperty.window == window) {
            changed.push_back(display.atomName(event.xproperty.atom));
        }
    });
    ASSERT_TRUE(display.trap([&](Display* native) { XSelectInput(native, window, PropertyChangeMask); }));
    const long value = 1;
    setProperty(display, window, "TEST_FIRST", XA_CARDINAL, 32, &value, 1);
    setProperty(display, window, "TEST_SECOND", XA_CARDINAL, 32, &value, 1);

    ASSERT_TRUE(waitUntil([&] { return changed.size() == 2; }));
    EXPECT_EQ(changed, (std::vector<std::string>{"TEST_FIRST", "TEST_SECOND"}));
}

// Another client of the server, as the desktop's other programs are.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() { XCloseDisplay(display_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    Display* operator->() const { return display_; }
    operator Display*() const { return display_; }

private:
    Display* display_;
};

TEST(X11DisplayTest, AServerGrabbedByAnotherClientFailsReadsWithoutHoldingThemUntilItAnswersAgain)
{
    X11Display display;
    const XWindowId window = createWindow(display);
    const long value = 7;
    setProperty(display, window, "TEST_VALUE", XA_CARDINAL, 32, &value, 1);
    ASSERT_EQ(display.readCardinal(window, "TEST_VALUE"), 7U);

    OtherClient grabber;
    XGrabServer(grabber);
    XSync(grabber, False);
    using Outcome = X11BoundedReplies::Outcome;
    EXPECT_EQ(display.await(xcb_get_input_focus(display.connection()), xcb_get_input_focus_reply).outcome,
              Outcome::timedOut);
    EXPECT_FALSE(display.isResponsive());
    EXPECT_EQ(display.await(xcb_get_input_focus(display.connection()), xcb_get_input_focus_reply).outcome,
              Outcome::unresponsive)
        << "the next request fails at once";
    EXPECT_EQ(display.readCardinal(window, "TEST_VALUE"), std::nullopt);
    EXPECT_EQ(display.atom("TEST_NOT_YET_INTERNED"), 0U);
    EXPECT_FALSE(display.trap([&](Display* native) { XMapWindow(native, window); }));
    EXPECT_TRUE(display.isConnected()) << "an unresponsive server is no lost connection";

    XUngrabServer(grabber);
    XFlush(grabber);
    ASSERT_TRUE(waitUntil([&] { return display.isResponsive(); })) << "the request that timed out is answered";
    EXPECT_EQ(display.readCardinal(window, "TEST_VALUE"), 7U);
    EXPECT_NE(display.atom("TEST_NOT_YET_INTERNED"), 0U);
    EXPECT_TRUE(display.trap([&](Display* native) { XMapWindow(native, window); }));
}

TEST(X11DisplayTest, AwaitedRequestsFailWithTheirOwnErrors)
{
    X11Display display;
    const XWindowId window = createWindow(display);
    ASSERT_TRUE(display.trap([&](Display* native) { XDestroyWindow(native, window); }));
    const auto geometry = display.await(xcb_get_geometry(display.connection(), static_cast<xcb_window_t>(window)),
                                        xcb_get_geometry_reply);
    EXPECT_EQ(geometry.outcome, X11BoundedReplies::Outcome::refused);
    ASSERT_NE(geometry.error, nullptr);
    EXPECT_EQ(geometry.error->error_code, BadDrawable);
    const auto checked = display.replies().check(xcb_map_window_checked(display.connection(), window));
    EXPECT_EQ(checked.outcome, X11BoundedReplies::Outcome::refused);
    EXPECT_NE(checked.error, nullptr);
    EXPECT_EQ(display.replies().check(xcb_map_window_checked(display.connection(), display.rootWindow())).outcome,
              X11BoundedReplies::Outcome::replied);
    EXPECT_TRUE(display.isResponsive()) << "an error is an answer";
}

// XCB reads the events that come before a reply into its own queue, where the socket no longer
// tells of them: they still reach the handlers.
TEST(X11DisplayTest, DeliversEventsThatCameWhileAReplyWasAwaited)
{
    X11Display display;
    const XWindowId window = createWindow(display);
    ASSERT_TRUE(display.selectEvents(window, PropertyChangeMask));
    int changes = 0;
    const foundation::Subscription subscription = display.addEventHandler([&](const XEvent& event) {
        changes += event.type == PropertyNotify && event.xproperty.window == window ? 1 : 0;
    });
    OtherClient other;
    const long value = 1;
    XChangeProperty(other, window, XInternAtom(other, "TEST_OTHER", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(other, False);
    // The event is on its way before this reply, which takes it off the socket with it.
    EXPECT_EQ(display.readCardinal(window, "TEST_OTHER"), 1U);
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
}

// Ends the test desktop's X server: this suite runs in a desktop of its own.
TEST(X11DisplayLossTest, ReportsALostConnectionOnceAndFailsEveryReadAfterwards)
{
    const char* server = std::getenv("QUILLORA_TEST_DESKTOP_XVFB_PID");
    ASSERT_NE(server, nullptr);
    X11Display display;
    const XWindowId window = createWindow(display);
    const long value = 7;
    setProperty(display, window, "TEST_VALUE", XA_CARDINAL, 32, &value, 1);
    int lost = 0;
    const foundation::Subscription subscription = display.onConnectionLost([&] { ++lost; });

    ASSERT_EQ(kill(static_cast<pid_t>(std::atoi(server)), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return lost > 0; }));
    EXPECT_FALSE(display.isConnected());
    EXPECT_EQ(display.readCardinal(window, "TEST_VALUE"), std::nullopt);
    EXPECT_EQ(display.atom("TEST_NEVER_INTERNED"), 0U);
    EXPECT_FALSE(display.trap([&](Display* native) { XMapWindow(native, window); }));
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_EQ(lost, 1);
}

// A Qt application whose event loop does not run GLib's main context would never deliver the
// connection's events.
TEST(X11DisplayWithoutQtGlibTest, RefusesToOpenNamingQtNoGlib)
{
    if (QCoreApplication::instance() != nullptr) {
        GTEST_SKIP() << "needs a process without a Qt application";
    }
    setenv("QT_NO_GLIB", "1", 1);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    {
        QCoreApplication application(argc, argv);
        try {
            X11Display display;
            ADD_FAILURE() << "opened";
        } catch (const X11DisplayError& error) {
            EXPECT_NE(std::string(error.what()).find("QT_NO_GLIB"), std::string::npos) << error.what();
        }
    }
    unsetenv("QT_NO_GLIB");
}

}  // namespace
}  // namespace quillora::platform
