// The user's keyboard while accessibility does not answer: the real quillora program, a
// suggestion on the screen, and for five seconds either the accessibility bus's daemon or the
// field's own process stopped. Every read of the field waits for its time-out meanwhile, yet the
// server hands each key on at once (seen from a client of its own that listens on the field's
// window), the accept key is decided without waiting, and the field ends up with every key in
// its order. And a user who leaves a stopped application's field for another application's gets
// ghost text there, the stopped application costing no more than its time-out when it is met.

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/BigramTestModel.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/GhostPanelWatch.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/StatusNotifierWatcher.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(StalledAccessibilityTest, "--wm");

// The process of the accessibility bus's daemon: the peer of a connection to its address.
std::optional<pid_t> accessibilityBusDaemon()
{
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  2000, nullptr, &error);
    g_object_unref(session);
    if (reply == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string text = address;
    g_variant_unref(reply);
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    socklen_t length = sizeof socketAddress;
    const auto valueOf = [&](const std::string& key) -> std::optional<std::string> {
        const std::size_t start = text.find(key + "=");
        if (start == std::string::npos) {
            return std::nullopt;
        }
        const std::size_t end = text.find(',', start);
        return text.substr(start + key.size() + 1,
                           end == std::string::npos ? std::string::npos : end - start - key.size() - 1);
    };
    if (const std::optional<std::string> path = valueOf("unix:path")) {
        std::strncpy(socketAddress.sun_path, path->c_str(), sizeof socketAddress.sun_path - 1);
    } else if (const std::optional<std::string> abstract = valueOf("unix:abstract")) {
        std::memcpy(socketAddress.sun_path + 1, abstract->data(),
                    std::min(abstract->size(), sizeof socketAddress.sun_path - 1));
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract->size());
    } else {
        return std::nullopt;
    }
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    std::optional<pid_t> daemon;
    ucred credentials{};
    socklen_t credentialsLength = sizeof credentials;
    if (descriptor >= 0 && connect(descriptor, reinterpret_cast<sockaddr*>(&socketAddress), length) == 0 &&
        getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsLength) == 0) {
        daemon = credentials.pid;
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    return daemon;
}

// The top-level window of a process, from the window manager's client list.
Window clientWindowOf(Display* display, int processIdentifier)
{
    const Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clients, 0, 1024, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* windows = reinterpret_cast<const Window*>(data);
        for (unsigned long index = 0; index < count && found == 0; ++index) {
            unsigned char* pid = nullptr;
            unsigned long pidCount = 0;
            if (XGetWindowProperty(display, windows[index], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &pidCount, &after, &pid) == Success &&
                pid != nullptr) {
                if (pidCount == 1 &&
                    static_cast<int>(*reinterpret_cast<const unsigned long*>(pid)) == processIdentifier) {
                    found = windows[index];
                }
                XFree(pid);
            }
        }
        XFree(data);
    }
    return found;
}

// The key presses the server hands to a window, with the moment each came (steady clock,
// microseconds), read by a client of the test's own on a thread of its own.
class ServerKeyWatch {
public:
    struct Key {
        unsigned long keysym = 0;
        long long at = 0;
        // The watching thread's run-queue wait as it read the key (see runQueueWait).
        std::optional<long long> waited;
    };

    explicit ServerKeyWatch(Window window)
    {
        display_ = XOpenDisplay(nullptr);
        XSelectInput(display_, window, KeyPressMask);
        XSync(display_, False);
        std::promise<pid_t> started;
        std::future<pid_t> thread = started.get_future();
        thread_ = std::thread([this, &started] {
            started.set_value(gettid());
            while (!stop_) {
                pollfd readable{ConnectionNumber(display_), POLLIN, 0};
                poll(&readable, 1, 20);
                while (XPending(display_) > 0) {
                    XEvent event;
                    XNextEvent(display_, &event);
                    if (event.type == KeyPress) {
                        const std::optional<long long> waited = runQueueWait(getpid(), gettid());
                        const std::lock_guard lock(mutex_);
                        keys_.push_back({XLookupKeysym(&event.xkey, 0), GhostPanelWatch::now(), waited});
                    }
                }
            }
        });
        thread_id_ = thread.get();
    }
    ~ServerKeyWatch()
    {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    ServerKeyWatch(const ServerKeyWatch&) = delete;
    ServerKeyWatch& operator=(const ServerKeyWatch&) = delete;

    std::vector<Key> keys() const
    {
        const std::lock_guard lock(mutex_);
        return keys_;
    }
    // The watching thread's run-queue wait now: what it waited for a processor between now and
    // a key it read is no time the server held the key.
    std::optional<long long> waitedNow() const { return runQueueWait(getpid(), thread_id_); }

private:
    Display* display_ = nullptr;
    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    std::vector<Key> keys_;
    std::thread thread_;
    pid_t thread_id_ = 0;
};

// The program with the fixture model as its local engine and its debug output, once its tray
// item is up; null, with the failure recorded, when it never came.
std::unique_ptr<QuilloraProgram> startProgram(const StatusNotifierWatcher& watcher)
{
    QuilloraProgramOptions options;
    options.arguments = {"-quillora-debug", "-quillora-private-diagnostics"};
    options.defaults = QuilloraProgram::localEngineDefaults(bigramTestModel());
    options.models = {bigramTestModel()};
    auto program = QuilloraProgram::start(options);
    if (!waitUntil([&] { return !watcher.items().empty() || program->hasEnded(); }, 10.0) || program->hasEnded()) {
        ADD_FAILURE() << "the program did not start\n" << program->tail(30);
        return nullptr;
    }
    return program;
}

// Whether the program follows a supported field of `application` (its WM_CLASS), from its
// output's line `from` on, within 10 s.
bool followsField(const QuilloraProgram& program, const std::string& application, std::size_t from = 0)
{
    return waitUntil(
        [&] {
            for (std::size_t index = from; index < program.lines().size(); ++index) {
                const std::string& line = program.lines()[index];
                if (line.starts_with("[Focus] " + application) && line.find("Supported") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        10.0);
}

// Starts the program and a Qt field, types until a ghost shows, stops `stopped` (a process
// identifier, or the field's own when none) for five seconds while the user accepts with Tab and
// types on, then checks the field and how long the server held each key.
void typeWhileStopped(const std::optional<pid_t>& stoppedProcess)
{
    StatusNotifierWatcher watcher;
    const auto program = startProgram(watcher);
    ASSERT_TRUE(program);

    // A Qt field: GTK's accessibility bridge itself asks the bus about each key once any
    // assistive program listens to its events, so a GTK field waits for a stopped bus whatever
    // this program does.
    auto field = TestField::start(TestFieldToolkit::qt, {.x = 60, .y = 60, .width = 700, .tabStays = true});
    field->send("focus multi");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "multi"; }));
    // The user starts typing once the program follows the field.
    ASSERT_TRUE(followsField(*program, "QuilloraTestField")) << program->tail(30);
    GhostPanelWatch ghost;
    XTestKeyboard keyboard;
    const long long typingStarted = GhostPanelWatch::now();
    keyboard.type("The quick brown");
    ASSERT_TRUE(waitUntil([&] { return ghost.mappedSince(typingStarted).has_value(); }, 60.0)) << program->tail(150);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = clientWindowOf(display, field->processIdentifier());
    XCloseDisplay(display);
    ASSERT_NE(window, 0UL);
    ServerKeyWatch server(window);

    // Accessibility stops answering while a suggestion is on the screen; the user accepts it and
    // types on at a fast pace.
    const pid_t stopped = stoppedProcess.value_or(static_cast<pid_t>(field->processIdentifier()));
    ASSERT_EQ(kill(stopped, SIGSTOP), 0);
    const std::size_t linesBefore = program->lines().size();
    // Each key with the moment it was typed and the watching thread's run-queue wait then.
    std::vector<ServerKeyWatch::Key> typed;
    for (const char key : std::string("\tjumps")) {
        const std::optional<long long> waited = server.waitedNow();
        typed.push_back({key == '\t' ? 0xff09UL : static_cast<unsigned long>(key), GhostPanelWatch::now(), waited});
        keyboard.type(std::string(1, key));
        const long long next = GhostPanelWatch::now() + 60'000;
        waitUntil([&] { return GhostPanelWatch::now() >= next; }, 0.06);
    }
    const long long stalledUntil = GhostPanelWatch::now() + 5'000'000;
    waitUntil([&] { return GhostPanelWatch::now() >= stalledUntil; }, 5.0);
    kill(stopped, SIGCONT);

    // What the program did with the accept key tells what the field must hold.
    std::string outcome;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (std::size_t index = linesBefore; index < program->lines().size(); ++index) {
                if (program->lines()[index].find("[Suggestion accept] word key: ") != std::string::npos) {
                    outcome = program->lines()[index];
                    return true;
                }
            }
            return false;
        },
        10.0))
        << program->tail(150);
    // A key queued for the next suggestion is taken when that comes, or never.
    if (outcome.ends_with("queued")) {
        waitUntil(
            [&] {
                return std::ranges::any_of(program->lines(), [&](const std::string& line) {
                    if (line.find("[Suggestion accept] queued word key: ") == std::string::npos) {
                        return false;
                    }
                    outcome = line;
                    return true;
                });
            },
            10.0);
    }
    // Inserted, passed to the field, or kept from it (pressed at ghost text the program could
    // not use with the field silent).
    const std::string accepted = "inserted \"";
    const std::size_t insertedAt = outcome.find(accepted);
    const bool passed = outcome.ends_with("passed");
    const std::string expected =
        "The quick brown" +
        (insertedAt != std::string::npos
             ? outcome.substr(insertedAt + accepted.size(),
                              outcome.find('"', insertedAt + accepted.size()) - insertedAt - accepted.size())
             : std::string(passed ? "\t" : "")) +
        "jumps";
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == expected; }, 10.0))
        << outcome << "\n"
        << field->text("multi").value_or("(none)");

    // The server handed each key the field was to get on at once, accessibility answering or not
    // (what the watching thread waited for a processor meanwhile aside).
    const std::vector<ServerKeyWatch::Key> handed = server.keys();
    std::size_t cursor = 0;
    double longest = 0;
    for (const ServerKeyWatch::Key& key : typed) {
        if (key.keysym == 0xff09UL && !passed) {
            continue;
        }
        while (cursor < handed.size() && (handed[cursor].keysym != key.keysym || handed[cursor].at < key.at)) {
            ++cursor;
        }
        ASSERT_LT(cursor, handed.size()) << "the server never handed a key on";
        const long long waited =
            handed[cursor].waited && key.waited ? std::max(*handed[cursor].waited - *key.waited, 0LL) : 0;
        longest = std::max(longest, static_cast<double>(handed[cursor].at - key.at - waited) / 1000.0);
    }
    std::printf("%s; the longest key took %.1f ms\n", outcome.c_str(), longest);
    EXPECT_LT(longest, 100) << "the keyboard waited for accessibility";
}

TEST(StalledAccessibilityTest, TheKeyboardStaysTheUsersWhileTheBusDoesNotAnswer)
{
    const std::optional<pid_t> bus = accessibilityBusDaemon();
    ASSERT_TRUE(bus.has_value());
    typeWhileStopped(bus);
}

TEST(StalledAccessibilityTest, TheKeyboardStaysTheUsersWhileTheFieldDoesNotAnswer) { typeWhileStopped(std::nullopt); }

// The user leaves a field whose application stopped answering (here: stopped outright) for a
// field of another application and types there: the program follows them and shows its ghost,
// and each time it meets the stopped application it waits for it no longer than its time-out.
TEST(StalledAccessibilityTest, TheGhostFollowsTheUserAwayFromAStoppedApplication)
{
    StatusNotifierWatcher watcher;
    const auto program = startProgram(watcher);
    ASSERT_TRUE(program);

    // The field the user goes to later is opened first: the window manager focuses a window
    // once it is mapped, and a later window mapped after the user chose the first field would
    // take their keys.
    auto other = TestField::start(TestFieldToolkit::qt, {.title = "Other field",
                                                         .instance = "quillora-other-field",
                                                         .className = "QuilloraOtherField",
                                                         .x = 60,
                                                         .y = 360,
                                                         .width = 700});
    auto stopped =
        TestField::start(TestFieldToolkit::qt, {.title = "Field that stops", .x = 60, .y = 60, .width = 700});
    stopped->send("focus single");
    ASSERT_TRUE(stopped->waitFor([&] { return stopped->focused() == "single"; }));
    ASSERT_TRUE(followsField(*program, "QuilloraTestField")) << program->tail(30);
    GhostPanelWatch ghost;
    XTestKeyboard keyboard;
    const long long typingStarted = GhostPanelWatch::now();
    keyboard.type("The quick brown");
    ASSERT_TRUE(waitUntil([&] { return ghost.mappedSince(typingStarted).has_value(); }, 60.0)) << program->tail(150);

    // The application stops while the user types on in its field: the program meets it there.
    ASSERT_EQ(kill(static_cast<pid_t>(stopped->processIdentifier()), SIGSTOP), 0);
    const std::size_t linesBefore = program->lines().size();
    keyboard.type(" ");
    EXPECT_TRUE(program->waitForLine("did not answer within", 10.0)) << program->tail(30);
    other->send("focus single");
    EXPECT_TRUE(other->waitFor([&] { return other->focused() == "single"; }));
    const bool followed = followsField(*program, "QuilloraOtherField", linesBefore);
    long long typed = GhostPanelWatch::now();
    if (followed) {
        keyboard.type("The quick brown");
        typed = GhostPanelWatch::now();
    }
    // The other field's first suggestion evaluates its whole prompt, which a busy machine makes
    // slow: the wait is the first ghost's.
    const bool shown = followed && waitUntil([&] { return ghost.mappedSince(typed).has_value(); }, 60.0);
    const std::vector<std::string> lines(program->lines().begin() + static_cast<std::ptrdiff_t>(linesBefore),
                                         program->lines().end());
    kill(static_cast<pid_t>(stopped->processIdentifier()), SIGCONT);
    ASSERT_TRUE(followed) << program->tail(150);
    ASSERT_TRUE(shown) << program->tail(150);
    std::printf("The ghost in the other field came %.0f ms after the last key\n",
                static_cast<double>(*ghost.mappedSince(typed) - typed) / 1000.0);

    // Every meeting with the stopped application cost its time-out, not the bus's 25 s: each read
    // of the focus meets it once at most, and each wait for it says how long it took.
    std::size_t met = 0;
    for (const std::string& line : lines) {
        double refresh = 0;
        if (std::sscanf(line.c_str(), "[Latency] focusRefresh %lfms", &refresh) == 1) {
            EXPECT_LT(refresh, 1000) << line;
        }
        const std::size_t found = line.find("did not answer within 250 ms (waited ");
        if (found == std::string::npos) {
            continue;
        }
        ++met;
        const long waited =
            std::strtol(line.c_str() + found + std::strlen("did not answer within 250 ms (waited "), nullptr, 10);
        EXPECT_LT(waited, 1000) << line;
    }
    std::printf("The stopped application was met %zu times\n", met);
}

}  // namespace
}  // namespace quillora::testing
