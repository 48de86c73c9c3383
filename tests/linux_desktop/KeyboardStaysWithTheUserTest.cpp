// The program never takes the keyboard from the field the user types in: in the test desktop with
// openbox and no tray host, the real program starts while a test field has the X input focus and
// keys are being typed into it, with the desktop's keyring out of reach (no default keyring, or a
// locked one), and the typing goes on through a ghost, its accept and a pause long enough for
// the writing history and the learned phrases to want their sealing keys. Every key reaches the
// field, the field keeps the input focus the whole time (read from the server), and no window of
// another program (a keyring prompt) is mapped. Beside it, the Qt windows and notices that open
// without the user asking are checked under openbox against the focus they leave where it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/views/QtModalAlerts.h"
#include "app/views/QtWindowSystem.h"
#include "app/views/QuilloraSceneWindow.h"
#include "foundation/MainExecutor.h"
#include "linux_desktop/QtWidgetsApplicationOnX11.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/X11Display.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/BigramTestModel.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(KeyboardStaysWithoutADefaultKeyringTest, "--wm --keyring missing");
QUILLORA_DESKTOP_SUITE(KeyboardStaysWithALockedKeyringTest, "--wm --keyring locked");
QUILLORA_DESKTOP_SUITE(WindowsOpenWithoutTheFocusTest, "--wm --no-a11y");

using platform::X11Display;
using platform::XWindowId;

constexpr const char* ghostTitle = "Quillora ghost text";

// The process that owns a window: its _NET_WM_PID, else that of the nearest ancestor that has one.
int owningProcess(X11Display& display, XWindowId window)
{
    int owner = 0;
    display.trap([&](Display* native) {
        for (Window current = window; current != 0 && current != display.rootWindow();) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(native, current, XInternAtom(native, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                   &type, &format, &items, &after, &data) == Success &&
                data != nullptr && items == 1) {
                owner = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
            }
            if (data != nullptr) {
                XFree(data);
            }
            if (owner != 0) {
                return;
            }
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(native, current, &root, &parent, &children, &count) == 0) {
                return;
            }
            if (children != nullptr) {
                XFree(children);
            }
            current = parent;
        }
    });
    return owner;
}

// The process whose window has the X input focus; 0 for none (or the root).
int focusedProcess(X11Display& display)
{
    Window focus = 0;
    display.trap([&](Display* native) {
        int revert = 0;
        XGetInputFocus(native, &focus, &revert);
    });
    return focus <= PointerRoot ? 0 : owningProcess(display, focus);
}

// The windows openbox manages (every mapped ordinary window and dialog), with their owners and
// titles. A window that went away while it was looked at is left out: it has no owner to read.
std::vector<std::pair<int, std::string>> managedWindows(X11Display& display)
{
    std::vector<std::pair<int, std::string>> windows;
    for (const XWindowId window :
         display.readWindows(display.rootWindow(), "_NET_CLIENT_LIST").value_or(std::vector<XWindowId>{})) {
        const std::optional<std::uint32_t> owner = display.readCardinal(window, "_NET_WM_PID");
        std::string title = display.readUtf8String(window, "_NET_WM_NAME").value_or("");
        if (!owner) {
            XWindowAttributes attributes{};
            bool exists = false;
            display.trap([&](Display* native) { exists = XGetWindowAttributes(native, window, &attributes) != 0; });
            if (!exists) {
                continue;
            }
            title += " (" +
                     display.readStrings(window, "WM_CLASS").value_or(std::vector<std::string>{"no class"}).back() +
                     ")";
        }
        windows.emplace_back(static_cast<int>(owner.value_or(0)), title);
    }
    return windows;
}

// Samples the focus and the mapped windows every 20 ms while GLib's main context runs (between
// keys and while waiting), and keeps what broke the rules.
class FocusWatch {
public:
    FocusWatch(X11Display& display, int field, std::function<std::set<int>()> allowedOwners)
        : display_(display), field_(field), allowedOwners_(std::move(allowedOwners))
    {
        source_ = g_timeout_add(20, &FocusWatch::tick, this);
    }
    ~FocusWatch() { g_source_remove(source_); }
    FocusWatch(const FocusWatch&) = delete;
    FocusWatch& operator=(const FocusWatch&) = delete;

    void sample()
    {
        ++samples_;
        const int focused = focusedProcess(display_);
        if (focused != field_ && focusLosses_.size() < 10) {
            focusLosses_.push_back("sample " + std::to_string(samples_) + ": the focus was with process " +
                                   std::to_string(focused) + " (" + ownerName(focused) + ")");
        }
        const std::set<int> allowed = allowedOwners_();
        for (const auto& [owner, title] : managedWindows(display_)) {
            if (!allowed.contains(owner)) {
                foreignWindows_.insert(title + " of process " + std::to_string(owner));
            }
        }
    }

    int samples() const { return samples_; }
    const std::vector<std::string>& focusLosses() const { return focusLosses_; }
    const std::set<std::string>& foreignWindows() const { return foreignWindows_; }

private:
    static gboolean tick(gpointer self)
    {
        static_cast<FocusWatch*>(self)->sample();
        return G_SOURCE_CONTINUE;
    }
    std::string ownerName(int process) const
    {
        for (const auto& [owner, title] : managedWindows(display_)) {
            if (owner == process) {
                return title;
            }
        }
        return "no window of its own";
    }

    X11Display& display_;
    int field_;
    std::function<std::set<int>()> allowedOwners_;
    guint source_ = 0;
    int samples_ = 0;
    std::vector<std::string> focusLosses_;
    std::set<std::string> foreignWindows_;
};

// The user at the keyboard: keys 60 ms apart, the main context running in between.
class Typist {
public:
    explicit Typist(XTestKeyboard& keyboard) : keyboard_(keyboard) {}

    void type(const std::string& text)
    {
        for (const char character : text) {
            keyboard_.type(std::string(1, character));
            typed_ += character;
            waitUntil([] { return false; }, 0.06);
        }
    }
    // The characters typed so far, in order.
    const std::string& typed() const { return typed_; }

private:
    XTestKeyboard& keyboard_;
    std::string typed_;
};

class KeyboardStaysFixture : public ::testing::Test {
protected:
    // The whole user's session with the keyring as the suite's desktop has it.
    void typeThroughAStartAGhostAndAPause()
    {
        field = TestField::start(TestFieldToolkit::gtk, {.x = 80, .y = 80, .width = 900, .tabStays = true});
        field->send("focus multi");
        ASSERT_TRUE(field->waitFor([&] { return field->focused() == "multi"; }));
        ASSERT_TRUE(waitUntil([&] { return focusedProcess(display) == field->processIdentifier(); }))
            << "the test field never got the input focus";

        watch.emplace(display, field->processIdentifier(), [this] {
            std::set<int> owners{field->processIdentifier()};
            if (program) {
                owners.insert(program->processIdentifier());
            }
            return owners;
        });
        Typist typist(keyboard);

        // The program starts (as at login) while the user is typing, and the typing goes on
        // until its own window, which stands in for the tray on this desktop, is up and a while
        // after.
        QuilloraProgramOptions options;
        options.arguments = {"-quillora-debug", "-quillora-private-diagnostics"};
        options.defaults = QuilloraProgram::localEngineDefaults(bigramTestModel());
        // Ctrl+Tab takes the whole suggestion: openbox holds Alt+Tab.
        options.defaults.insert({{"quilloraFullAcceptanceKeyCode", int64_t{48}},
                                 {"quilloraFullAcceptanceKeyModifiers", int64_t{0x100000}},
                                 {"quilloraFullAcceptanceKeyLabel", std::string("Ctrl+Tab")}});
        options.models = {bigramTestModel()};
        program = QuilloraProgram::start(options);
        const std::string words = "the lazy dog sleeps in the sun while we type our notes ";
        const auto standInShown = [&] {
            return std::ranges::any_of(managedWindows(display), [&](const auto& window) {
                return window.first == program->processIdentifier() && window.second == "Quillora";
            });
        };
        std::size_t typedAfterWindow = 0;
        for (std::size_t index = 0; typedAfterWindow < 30 && index < 400; ++index) {
            typist.type(std::string(1, words[index % words.size()]));
            typedAfterWindow += standInShown() ? 1 : 0;
        }
        ASSERT_GT(typedAfterWindow, 0u) << "the program's window never came up\n" << program->tail(40);
        ASSERT_FALSE(program->hasEnded()) << program->tail(40);
        const std::string typedIntoMulti = typist.typed();
        ASSERT_TRUE(program->waitForLine("[Focus] QuilloraTestField", 10.0)) << program->tail(40);

        // A ghost in the single-line field, read for a moment and taken whole with the
        // whole-suggestion key: it becomes a learned phrase, which wants the personalization key.
        field->send("focus single");
        ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
        // As a user starts typing a moment after clicking: once the program follows the field.
        // Its indicator stands there only while the program is ready, and the focus starts
        // loading the local model, which on busy cores yields to the other programs: as long
        // as the first suggestion may take.
        ASSERT_TRUE(waitUntil([&] { return indicatorBeside("single"); }, 60.0)) << program->tail(40);
        const std::string beforeAccept = "The quick brown";
        typist.type(beforeAccept);
        const auto learned = [&] { return program->countLines("[Personalization]") > 0; };
        // What the user types on with when a suggestion did not end up whole.
        const std::vector<std::string> nextWords = {" and we will", " see you at", " the meeting", " next week"};
        // What the single-line field must hold: the keys typed and what each accept inserted.
        std::string expected = beforeAccept;
        const auto typeOn = [&](const std::string& text) {
            typist.type(text);
            expected += text;
        };
        for (int attempt = 0; attempt < 10 && !learned(); ++attempt) {
            // A key the program let by may have moved the focus to the next field: back, as a user
            // would click.
            if (field->focused() != "single") {
                field->send("focus single");
                ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
                ASSERT_TRUE(waitUntil([&] { return indicatorBeside("single"); }, 10.0)) << program->tail(40);
            }
            // The first suggestion waits for the model to load.
            if (!waitUntil([&] { return ghostShown(); }, attempt == 0 ? 60.0 : 20.0)) {
                typeOn(nextWords[attempt % nextWords.size()]);  // the next words bring the next ghost
                continue;
            }
            waitUntil([] { return false; }, 0.3);
            const std::size_t acceptsBefore = program->countLines(insertedPrefix);
            keyboard.press("Control_L");
            keyboard.type("\t");
            keyboard.release("Control_L");
            // The program says what it inserts (the private diagnostics show the text); the field
            // must end up with exactly that before the user types on.
            if (waitUntil([&] { return program->countLines(insertedPrefix) > acceptsBefore; }, 3.0)) {
                expected += lastInsertion();
                ASSERT_TRUE(field->waitFor([&] { return field->text("single") == expected; }))
                    << "the field holds \"" << field->text("single").value_or("") << "\"";
                waitUntil(learned, 3.0);
            }
            if (!learned()) {
                typeOn(nextWords[attempt % nextWords.size()]);
            }
        }
        ASSERT_TRUE(learned()) << "no accept took a whole suggestion, so the personalization key was never wanted\n"
                               << program->tail(40);

        // A pause: what was typed becomes a writing-history sample, which wants its key.
        typeOn(" and then");
        ASSERT_TRUE(program->waitForLine("[WritingHistory]", 15.0)) << "no history sample asked for its sealing key\n"
                                                                    << program->tail(40);
        typeOn(" it goes on");
        // Time for a prompt the program might have asked for to come up.
        waitUntil([] { return false; }, 2.0);

        ASSERT_TRUE(field->sync());
        EXPECT_EQ(field->text("multi"), typedIntoMulti);
        EXPECT_EQ(field->text("single"), expected) << "every key reached the field, in order";
        expectTypedKeysReachedTheField(typist.typed());
        EXPECT_GT(watch->samples(), 100);
    }

    // The root position and size of a viewable window with this title, wherever it stands in the
    // tree (the window manager reparents ordinary windows; panels are the root's children).
    std::optional<FieldBox> viewableWindow(const std::string& title)
    {
        std::optional<FieldBox> found;
        display.trap([&](Display* native) {
            const std::function<void(Window)> visit = [&](Window window) {
                Window root = 0;
                Window parent = 0;
                Window* children = nullptr;
                unsigned int count = 0;
                if (found || XQueryTree(native, window, &root, &parent, &children, &count) == 0) {
                    return;
                }
                for (unsigned int index = 0; index < count && !found; ++index) {
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes(native, children[index], &attributes) == 0 ||
                        attributes.map_state != IsViewable) {
                        continue;
                    }
                    char* name = nullptr;
                    if (XFetchName(native, children[index], &name) != 0 && name != nullptr) {
                        if (title == name) {
                            FieldBox box{.width = attributes.width, .height = attributes.height};
                            Window ignored = 0;
                            XTranslateCoordinates(native, children[index], display.rootWindow(), 0, 0, &box.x, &box.y,
                                                  &ignored);
                            found = box;
                        }
                        XFree(name);
                    }
                    visit(children[index]);
                }
                if (children != nullptr) {
                    XFree(children);
                }
            };
            visit(display.rootWindow());
        });
        return found;
    }

    bool ghostShown() { return viewableWindow(ghostTitle).has_value(); }

    // The text of the program's latest whole-suggestion accept, from its debug line
    // `[Suggestion accept] full key: inserted "<text>" replacing <n>`.
    static constexpr const char* insertedPrefix = "[Suggestion accept] full key: inserted \"";
    std::string lastInsertion() const
    {
        for (auto line = program->lines().rbegin(); line != program->lines().rend(); ++line) {
            if (const std::size_t at = line->find(insertedPrefix); at != std::string::npos) {
                const std::size_t start = at + std::string_view(insertedPrefix).size();
                return line->substr(start, line->rfind("\" replacing") - start);
            }
        }
        return {};
    }

    // Whether the program's activation indicator stands level with a field: it follows it.
    bool indicatorBeside(const std::string& name)
    {
        const std::optional<FieldBox> frame = field->frame(name);
        const std::optional<FieldBox> indicator = viewableWindow("Quillora activation indicator");
        return frame && indicator && indicator->y < frame->y + frame->height &&
               indicator->y + indicator->height > frame->y;
    }

    // The field's own key log holds every key the user typed, in order (the program's accept
    // adds its keys between them).
    void expectTypedKeysReachedTheField(const std::string& typed)
    {
        const std::vector<FieldKey>& keys = field->keys();
        std::size_t next = 0;
        for (const FieldKey& key : keys) {
            if (next < typed.size() && key.keysym == static_cast<unsigned char>(typed[next])) {
                ++next;
            }
        }
        EXPECT_EQ(next, typed.size()) << "the field got the typed keys only up to \"" << typed.substr(0, next) << "\"";
    }

    // What the watch saw, also when the session stopped early.
    void TearDown() override
    {
        if (watch) {
            for (const std::string& loss : watch->focusLosses()) {
                ADD_FAILURE() << loss;
            }
            for (const std::string& window : watch->foreignWindows()) {
                ADD_FAILURE() << "a window of another program was mapped: " << window;
            }
        }
        if (HasFailure() && program) {
            std::fprintf(stderr, "--- the program's last lines\n%s---\n", program->tail(120).c_str());
        }
    }

    X11Display display;
    XTestKeyboard keyboard;
    std::unique_ptr<TestField> field;
    std::unique_ptr<QuilloraProgram> program;
    std::optional<FocusWatch> watch;
};

// The keyring's default collection, as the Secret Service names it ("/" for none).
std::string defaultKeyring()
{
    gchar* output = nullptr;
    const gchar* argv[] = {"gdbus",
                           "call",
                           "--session",
                           "--dest",
                           "org.freedesktop.secrets",
                           "--object-path",
                           "/org/freedesktop/secrets",
                           "--method",
                           "org.freedesktop.Secret.Service.ReadAlias",
                           "default",
                           nullptr};
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output,
                      nullptr, nullptr, nullptr)) {
        return "(no answer)";
    }
    std::string text = output != nullptr ? output : "";
    g_free(output);
    return text;
}

using KeyboardStaysWithoutADefaultKeyringTest = KeyboardStaysFixture;
using KeyboardStaysWithALockedKeyringTest = KeyboardStaysFixture;

TEST_F(KeyboardStaysWithoutADefaultKeyringTest, TheFieldKeepsEveryKeyAndNoKeyringPromptComesUp)
{
    typeThroughAStartAGhostAndAPause();
    EXPECT_NE(defaultKeyring().find("'/'"), std::string::npos)
        << "no keyring was made without the user: " << defaultKeyring();
}

TEST_F(KeyboardStaysWithALockedKeyringTest, TheFieldKeepsEveryKeyAndNoKeyringPromptComesUp)
{
    typeThroughAStartAGhostAndAPause();
}

// --- The windows that open on their own ---------------------------------------------------

class WindowsOpenWithoutTheFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtApplicationOnX11();
        field = TestField::start(TestFieldToolkit::gtk, {.x = 40, .y = 40});
        field->send("focus single");
        ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
        ASSERT_TRUE(waitUntil([&] { return focusedProcess(display) == field->processIdentifier(); }));
    }

    // Waits until the widget's window is mapped and openbox manages it, then for the focus to
    // settle: true when the field still has it after that.
    bool fieldKeepsTheFocusAfterMapping(QWidget& widget)
    {
        const XWindowId window = static_cast<XWindowId>(widget.winId());
        if (!waitUntil(
                [&] {
                    const auto clients = display.readWindows(display.rootWindow(), "_NET_CLIENT_LIST");
                    return clients && std::ranges::find(*clients, window) != clients->end();
                },
                5.0)) {
            ADD_FAILURE() << "the window was never managed";
            return false;
        }
        // A window manager that gives the new window the focus does so as it maps it; the focus
        // must stay with the field over a while after that, sampled all along.
        bool kept = true;
        waitUntil(
            [&] {
                kept = kept && focusedProcess(display) == field->processIdentifier();
                return !kept;
            },
            1.0);
        return kept;
    }

    platform::GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    X11Display display;
    std::unique_ptr<TestField> field;
};

TEST_F(WindowsOpenWithoutTheFocusTest, TheTrayStandInANoticeAndAShownWindowLeaveTheFieldItsFocus)
{
    {
        SCOPED_TRACE("the tray stand-in");
        QuilloraSceneWindow window(std::make_unique<QLabel>("status"), std::make_unique<QLabel>("menu"));
        window.show();
        EXPECT_TRUE(fieldKeepsTheFocusAfterMapping(window));
    }
    {
        SCOPED_TRACE("a notice while the user types elsewhere");
        QtModalAlerts alerts;
        foundation::Task<std::size_t> notice = alerts.runModal({"A notice", "It came on its own.", {"OK"}});
        QWidget* box = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* candidate : QApplication::topLevelWidgets()) {
                if (candidate->isVisible() && candidate->windowTitle() == QApplication::applicationDisplayName() &&
                    candidate->inherits("QMessageBox")) {
                    box = candidate;
                }
            }
            return box != nullptr;
        }));
        alerts.activateIgnoringOtherApps();
        EXPECT_TRUE(fieldKeepsTheFocusAfterMapping(*box));
    }
    {
        platform::InMemoryUserDefaults defaults;
        QtWindowSystem windows(defaults, [](platform::HostedView&) { return new QLabel("content"); });
        platform::WindowConfiguration configuration;
        configuration.title = "A window of the program";
        configuration.contentSize = {300, 200};
        configuration.style = {.titled = true, .closable = true};
        const auto shown = windows.makeWindow(configuration, std::make_unique<platform::HostedView>(), {});
        {
            SCOPED_TRACE("a window shown on its own");
            shown->show();
            EXPECT_TRUE(fieldKeepsTheFocusAfterMapping(*QtWindowSystem::widget(*shown)));
        }
        // The user asked for this one: it takes the keyboard, as it should.
        configuration.title = "A window the user opened";
        const auto asked = windows.makeWindow(configuration, std::make_unique<platform::HostedView>(), {});
        asked->makeKeyAndOrderFront();
        const int self = static_cast<int>(::getpid());
        EXPECT_TRUE(waitUntil([&] { return focusedProcess(display) == self; }))
            << "a window the user opened did not get the focus";
        shown->close();
        asked->close();
    }
}

}  // namespace
}  // namespace quillora::testing
