// The quillora program as a user runs it, in the test desktop with openbox and a tray host of
// the test's own: it follows the test fields, shows ghost text over them without taking their
// keys, inserts a suggestion on the accept key, and answers its tray item.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/ModifierFlags.h"
#include "platform/linux/X11Display.h"
#include "support/BigramTestModel.h"
#include "support/desktop/AccessibilityStatus.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/GhostPanelWatch.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/ScreenCapture.h"
#include "support/desktop/ShownSuggestionWatch.h"
#include "support/desktop/StatusNotifierWatcher.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(EndToEndTest, "--wm");
// Qt decides once per process whether there is a tray: without a host the program runs in a
// desktop of its own.
QUILLORA_DESKTOP_SUITE(EndToEndWithoutATrayHostTest, "--wm");
// Accessibility switched on only after the program started.
QUILLORA_DESKTOP_SUITE(EndToEndAccessibilityLaterTest, "--wm");

using platform::X11Display;
using platform::XWindowId;

constexpr const char* ghostTitle = "Quillora ghost text";
constexpr const char* indicatorTitle = "Quillora activation indicator";

struct WindowBox {
    XWindowId window = 0;
    std::string title;
    bool overrideRedirect = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Every viewable window of a process (by its _NET_WM_PID), wherever it stands in the tree: the
// window manager reparents ordinary windows into its frames, override-redirect ones stay the
// root's children. Positions are the root's.
std::vector<WindowBox> viewableWindowsOf(X11Display& display, int processIdentifier)
{
    std::vector<WindowBox> found;
    display.trap([&](Display* native) {
        const Atom pidAtom = XInternAtom(native, "_NET_WM_PID", False);
        const std::function<void(Window)> visit = [&](Window window) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(native, window, &root, &parent, &children, &count) == 0) {
                return;
            }
            for (unsigned int index = 0; index < count; ++index) {
                const Window child = children[index];
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(native, child, &attributes) == 0 || attributes.map_state != IsViewable) {
                    continue;
                }
                Atom type = 0;
                int format = 0;
                unsigned long items = 0;
                unsigned long after = 0;
                unsigned char* data = nullptr;
                const bool ours = XGetWindowProperty(native, child, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                                     &items, &after, &data) == Success &&
                                  data != nullptr && items == 1 &&
                                  static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == processIdentifier;
                if (data != nullptr) {
                    XFree(data);
                }
                if (ours) {
                    WindowBox box{child, {}, attributes.override_redirect != 0};
                    char* name = nullptr;
                    if (XFetchName(native, child, &name) != 0 && name != nullptr) {
                        box.title = name;
                        XFree(name);
                    }
                    Window ignored = 0;
                    XTranslateCoordinates(native, child, display.rootWindow(), 0, 0, &box.x, &box.y, &ignored);
                    box.width = attributes.width;
                    box.height = attributes.height;
                    found.push_back(box);
                } else {
                    visit(child);
                }
            }
            if (children != nullptr) {
                XFree(children);
            }
        };
        visit(display.rootWindow());
    });
    return found;
}

// How long the first ghost of a just-started program may take: a working program shows it within
// 10 s on two idle cores, but the first one also loads the local model and evaluates the whole
// prompt, and on cores that another program keeps busy the model, which yields to it, does that
// many times slower (over 10 s in the release build too); the wait ends as soon as it shows.
constexpr double firstGhostSeconds = 60.0;

// How the program's debug output names a chord another program holds.
std::string heldElsewhere(uint16_t keyCode, ModifierFlags modifiers)
{
    char flags[20];
    std::snprintf(flags, sizeof flags, "%llx", static_cast<unsigned long long>(modifiers));
    return "Another program holds key " + std::to_string(keyCode) + " with modifiers 0x" + flags + ".";
}

class EndToEndFixture : public ::testing::Test {
protected:
    void startProgram()
    {
        QuilloraProgramOptions options;
        options.defaults = QuilloraProgram::localEngineDefaults(bigramTestModel());
        options.models = {bigramTestModel()};
        program = QuilloraProgram::start(options);
        shown = std::make_unique<ShownSuggestionWatch>(program->processIdentifier());
    }

    // Starts the application the user types in, with "single" focused, and waits until the
    // program follows it (its indicator beside the field).
    void startField(TestFieldToolkit toolkit)
    {
        field = TestField::start(toolkit, {.x = 100, .y = 100});
        field->send("focus single");
        ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
        // The indicator stands beside a followed field only while the program is ready, and the
        // focus starts loading the local model: as long as a first ghost may take.
        ASSERT_TRUE(waitUntil([&] { return indicatorBeside("single"); }, firstGhostSeconds))
            << "the program did not follow the field\n"
            << program->tail(30);
        // The window's application can be named a moment after its field is followed; a request
        // made before that belongs to an unknown application, whose policy is not this one's.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto last = std::find_if(program->lines().rbegin(), program->lines().rend(),
                                               [](const std::string& line) { return line.starts_with("[Focus] "); });
                return last != program->lines().rend() && last->starts_with("[Focus] QuilloraTestField") &&
                       last->find(": Supported") != std::string::npos;
            },
            10.0))
            << program->tail(30);
        followedFrom = program->lines().size();
    }

    std::optional<WindowBox> window(const std::string& title)
    {
        const std::vector<WindowBox> windows = viewableWindowsOf(display, program->processIdentifier());
        const auto found = std::ranges::find(windows, title, &WindowBox::title);
        return found == windows.end() ? std::nullopt : std::optional<WindowBox>(*found);
    }

    // Whether the program's indicator stands level with a field.
    bool indicatorBeside(const std::string& name)
    {
        const std::optional<FieldBox> frame = field->frame(name);
        const std::optional<WindowBox> indicator = window(indicatorTitle);
        return frame && indicator && indicator->y < frame->y + frame->height &&
               indicator->y + indicator->height > frame->y;
    }

    // Focuses a field and waits until the program follows it (its indicator beside a field that
    // takes suggestions, or gone from the field before), as a user starts typing a moment after
    // clicking.
    void focusAndFollow(const std::string& name, const std::string& before, bool takesSuggestions)
    {
        field->send("focus " + name);
        ASSERT_TRUE(field->waitFor([&] { return field->focused() == name; }));
        ASSERT_TRUE(waitUntil([&] { return takesSuggestions ? indicatorBeside(name) : !indicatorBeside(before); }, 5.0))
            << "the program did not follow " << name;
    }

    // Types into "single" as the user and waits for the ghost; checks where it stands and that it
    // inked grey over what the screen showed before.
    WindowBox typeUntilGhost(const std::string& text, const std::string& capture)
    {
        const FieldBox frame = *field->frame("single");
        const QImage before = captureRootRegion(frame.x, frame.y, frame.width + 400, frame.height);
        keyboard.type(text);
        EXPECT_TRUE(field->waitFor([&] { return field->text("single") == text; }));
        std::optional<WindowBox> ghost;
        EXPECT_TRUE(waitUntil(
            [&] {
                ghost = window(ghostTitle);
                return ghost.has_value();
            },
            firstGhostSeconds))
            << "no ghost text within " << firstGhostSeconds << " s\n"
            << program->tail(40);
        if (!ghost) {
            return {};
        }
        // Once shown, the ghost stands at the caret: right of it by at most 12 points, level with it.
        const FieldBox caret = *field->caret("single");
        waitUntil(
            [&] {
                ghost = window(ghostTitle).value_or(*ghost);
                return ghost->x >= caret.x - 2 && ghost->x <= caret.x + caret.width + 12 &&
                       ghost->y < caret.y + caret.height && ghost->y + ghost->height > caret.y;
            },
            2.0);
        SCOPED_TRACE("caret " + std::to_string(caret.x) + "," + std::to_string(caret.y) + " " +
                     std::to_string(caret.width) + "x" + std::to_string(caret.height) + ", ghost " +
                     std::to_string(ghost->x) + "," + std::to_string(ghost->y) + " " + std::to_string(ghost->width) +
                     "x" + std::to_string(ghost->height));
        EXPECT_GE(ghost->x, caret.x - 2);
        EXPECT_LE(ghost->x, caret.x + caret.width + 12) << "within 12 points right of the caret";
        EXPECT_LT(ghost->y, caret.y + caret.height);
        EXPECT_GT(ghost->y + ghost->height, caret.y);

        // Mapped, the window is painted a moment later: its ink is waited for.
        QImage shown;
        const auto greyInk = [&] {
            shown = captureRootRegion(ghost->x, ghost->y, ghost->width, ghost->height);
            int count = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor now = shown.pixelColor(x, y);
                    const QPoint atBefore(ghost->x - frame.x + x, ghost->y - frame.y + y);
                    const bool changed = !before.valid(atBefore) || before.pixelColor(atBefore) != now;
                    const bool isGrey = std::max({now.red(), now.green(), now.blue()}) -
                                                std::min({now.red(), now.green(), now.blue()}) <
                                            24 &&
                                        now.red() > 60 && now.red() < 210;
                    count += changed && isGrey ? 1 : 0;
                }
            }
            return count;
        };
        int grey = 0;
        waitUntil([&] { return (grey = greyInk()) > 10; }, 2.0);
        saveCapture(shown, capture);
        saveCapture(captureRootRegion(frame.x - 20, frame.y - 40, frame.width + 400, frame.height + 80),
                    capture + "-field");
        EXPECT_GT(grey, 10) << "the ghost's region holds new grey ink";
        EXPECT_TRUE(waitUntil(
            [&] { return program->countPredictionLogLines("engine=llamaOpenSource outcome=shown") > 0; }, 2.0));
        EXPECT_EQ(field->text("single"), text) << "every key reached the field unchanged";
        return *ghost;
    }

    // Tab, pressed the moment it is called, inserts at the caret of "single", which holds
    // `before`, the next word of what the ghost panel showed when the program took the key (heard
    // over AT-SPI, as a screen reader hears it): the field then holds `before` and that chunk, and
    // the panel shows the rest or is gone. The field's text afterwards. `before` is the text typed,
    // not the field's last report read: the ghost can be seen before the reports of the last keys.
    std::string acceptShownWord(const std::string& before)
    {
        const long long pressed = GhostPanelWatch::now();
        keyboard.type("\t");
        const bool accepted = waitUntil(
            [&] {
                const std::optional<std::string> now = field->text("single");
                return now && now->starts_with(before) &&
                       shown->tookIn(pressed, now->substr(before.size()), AcceptKey::word).has_value();
            },
            5.0);
        EXPECT_TRUE(accepted) << "the field holds \"" << field->text("single").value_or("(none)") << "\" after \""
                              << before << "\"; the panel showed" << shown->describe();
        // The program follows the field, never its own panel (which is on the accessibility bus).
        EXPECT_TRUE(std::none_of(program->lines().begin() + static_cast<std::ptrdiff_t>(followedFrom),
                                 program->lines().end(),
                                 [](const std::string& line) { return line.starts_with("[Focus] Quillora ("); }))
            << program->tail(40);
        return field->text("single").value_or("");
    }

    // The caret stands at the end of "single": End does not move it.
    void expectCaretAtEnd()
    {
        ASSERT_TRUE(field->sync());
        const std::optional<FieldBox> caret = field->caret("single");
        const std::optional<std::string> text = field->text("single");
        keyboard.press("End");
        keyboard.release("End");
        ASSERT_TRUE(field->sync());
        EXPECT_EQ(field->caret("single"), caret);
        EXPECT_EQ(field->text("single"), text);
    }

    // What the debug output must never say: the window manager (openbox, which holds Alt+Tab)
    // leaves every default accept shortcut to Quillora.
    void expectKeysHeldAsTheyShouldBe()
    {
        EXPECT_EQ(program->countLines("which is not held"), 0u) << program->tail(60);
        EXPECT_EQ(program->countLines("did not answer within"), 0u) << program->tail(60);
        for (const ModifierFlags modifiers : {ModifierFlags{0}, modifierFlag::shift, modifierFlag::command}) {
            EXPECT_EQ(program->countLines(heldElsewhere(keyCode::tab, modifiers)), 0u) << modifiers << "\n"
                                                                                       << program->tail(60);
        }
    }

    // A failure shows what the program said.
    void TearDown() override
    {
        if (HasFailure() && program) {
            std::fprintf(stderr, "--- the program's last lines\n%s---\n", program->tail(150).c_str());
            std::ifstream log(program->predictionLog());
            std::fprintf(stderr, "--- its prediction log\n%s---\n",
                         std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        }
    }

    X11Display display;
    std::unique_ptr<QuilloraProgram> program;
    std::unique_ptr<ShownSuggestionWatch> shown;
    // The program's first line after it followed the field.
    std::size_t followedFrom = 0;
    std::unique_ptr<TestField> field;
    XTestKeyboard keyboard;
};

class EndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        // The program first, as a user's session starts it; then the application the user types in.
        startProgram();
        ASSERT_TRUE(waitUntil([&] { return !watcher.items().empty() || program->hasEnded(); }, 10.0))
            << "the program registered no tray item\n"
            << program->tail(30);
        ASSERT_FALSE(program->hasEnded()) << program->tail(30);
    }

    StatusNotifierWatcher watcher;
};

using EndToEndWithoutATrayHostTest = EndToEndFixture;

TEST_F(EndToEndTest, TypingInAQtFieldShowsTheGhostAndTabInsertsIt)
{
    startField(TestFieldToolkit::qt);
    typeUntilGhost("The quick brown", "end-to-end-qt-ghost");
    const std::string accepted = acceptShownWord("The quick brown");

    keyboard.press("Escape");
    keyboard.release("Escape");
    EXPECT_TRUE(waitUntil([&] { return !window(ghostTitle).has_value(); }, 2.0));
    EXPECT_EQ(field->text("single"), accepted);
    expectCaretAtEnd();

    // A second later, with no ghost shown, Tab is the field's own key again.
    waitUntil([] { return false; }, 1.0);
    focusAndFollow("multi", "single", true);
    ASSERT_TRUE(waitUntil([&] { return !window(ghostTitle).has_value(); }, 2.0));
    keyboard.type("\t");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "\t"; }, 2.0))
        << field->text("multi").value_or("(none)");
}

TEST_F(EndToEndTest, APasswordFieldGetsNoGhostWhileTheNextFieldDoes)
{
    startField(TestFieldToolkit::qt);
    focusAndFollow("password", "single", false);
    const std::size_t before = program->countPredictionLogLines("outcome=");
    keyboard.type("The quick brown");
    ASSERT_TRUE(field->waitFor([&] { return field->text("password") == std::string(15, '*'); }));
    // Quiet for 3 s after the last key.
    bool appeared = false;
    waitUntil(
        [&] {
            appeared = appeared || window(ghostTitle).has_value();
            return appeared;
        },
        3.0);
    EXPECT_FALSE(appeared) << "a ghost over a password field";
    EXPECT_EQ(program->countPredictionLogLines("outcome="), before);

    // The quiet came from the field: the single-line field gets its ghost again.
    field->send("set single The quick");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "The quick"; }));
    focusAndFollow("single", "password", true);
    keyboard.type(" brown");
    EXPECT_TRUE(waitUntil([&] { return window(ghostTitle).has_value(); }, firstGhostSeconds)) << program->tail(40);
}

TEST_F(EndToEndTest, TypingInAGtkFieldShowsTheGhostAndTabInsertsIt)
{
    startField(TestFieldToolkit::gtk);
    typeUntilGhost("The quick brown", "end-to-end-gtk-ghost");
    acceptShownWord("The quick brown");
    expectCaretAtEnd();
    expectKeysHeldAsTheyShouldBe();
}

TEST_F(EndToEndTest, TabTheInstantTheGhostAppearsAcceptsIt)
{
    for (const TestFieldToolkit toolkit : {TestFieldToolkit::gtk, TestFieldToolkit::qt}) {
        SCOPED_TRACE(toolkit == TestFieldToolkit::gtk ? "GTK" : "Qt");
        startField(toolkit);
        keyboard.type("The quick brown");
        ASSERT_TRUE(waitUntil([&] { return window(ghostTitle).has_value(); }, firstGhostSeconds)) << program->tail(40);
        acceptShownWord("The quick brown");
        field.reset();
        ASSERT_TRUE(waitUntil([&] { return !window(ghostTitle).has_value(); }, 5.0));
    }
}

// A user who wants two words presses Tab twice in a row: the second press, held in its turn,
// reached the field no sooner than the first, which takes its word; the second takes the next.
TEST_F(EndToEndTest, TwoTabsTypedAtOnceTakeAWordEach)
{
    for (const TestFieldToolkit toolkit : {TestFieldToolkit::gtk, TestFieldToolkit::qt}) {
        SCOPED_TRACE(toolkit == TestFieldToolkit::gtk ? "GTK" : "Qt");
        startField(toolkit);
        keyboard.type("The quick brown");
        ASSERT_TRUE(waitUntil([&] { return window(ghostTitle).has_value(); }, firstGhostSeconds)) << program->tail(40);
        const long long pressed = GhostPanelWatch::now();
        keyboard.type("\t\t");

        // The first two words of a text the panel showed from the presses on (heard over AT-SPI).
        const auto twoWordsShown = [&](const std::string& text) {
            const std::vector<ShownSuggestionChange>& changes = shown->changes();
            const auto heard = std::ranges::upper_bound(changes, pressed, {}, &ShownSuggestionChange::heardAt);
            return std::any_of(
                heard == changes.begin() ? heard : heard - 1, changes.end(), [&](const ShownSuggestionChange& change) {
                    const std::string first = acceptedChunk(change.text, AcceptKey::word);
                    const std::string second = acceptedChunk(change.text.substr(first.size()), AcceptKey::word);
                    return !second.empty() && text == "The quick brown" + first + second;
                });
        };
        EXPECT_TRUE(field->waitFor([&] { return twoWordsShown(field->text("single").value_or("")); }, 5.0))
            << field->text("single").value_or("(none)") << "; the panel showed" << shown->describe() << "\n"
            << program->tail(40);
        field.reset();
        ASSERT_TRUE(waitUntil([&] { return !window(ghostTitle).has_value(); }, 5.0));
    }
}

TEST_F(EndToEndTest, AKeyTypedRightAfterTheAcceptingTabLandsAfterTheAcceptedWord)
{
    struct Case {
        TestFieldToolkit toolkit;
        double delay;
    };
    for (const Case& test : {Case{TestFieldToolkit::gtk, 0.0}, Case{TestFieldToolkit::qt, 0.01}}) {
        SCOPED_TRACE(test.toolkit == TestFieldToolkit::gtk ? "GTK" : "Qt");
        startField(test.toolkit);
        keyboard.type("The quick brown");
        ASSERT_TRUE(waitUntil([&] { return window(ghostTitle).has_value(); }, firstGhostSeconds)) << program->tail(40);
        const std::size_t linesBefore = program->lines().size();
        const long long pressed = GhostPanelWatch::now();
        keyboard.type("\t");
        if (test.delay > 0) {
            waitUntil([] { return false; }, test.delay);
        }
        keyboard.type("x");

        // What the program did with the Tab: it took the word, or it kept the key and took
        // nothing (a key typed before its text could go out, or a key queued for a suggestion
        // still streaming that the typing dropped); never the field's Tab.
        std::string outcome;
        waitUntil(
            [&] {
                for (std::size_t index = linesBefore; index < program->lines().size(); ++index) {
                    const std::string& line = program->lines()[index];
                    if (line.starts_with("[Suggestion accept] ")) {
                        outcome = line;
                        if (!line.ends_with("key: queued")) {
                            return true;
                        }
                    }
                }
                return false;
            },
            3.0);
        ASSERT_FALSE(outcome.empty()) << program->tail(40);
        EXPECT_EQ(outcome.find("passed"), std::string::npos) << outcome;
        // Taken, the word is the next word of a text the panel showed from the Tab on (heard over
        // AT-SPI), and x comes after it.
        const bool inserted = outcome.find("inserted") != std::string::npos;
        // X11 cannot post keys as one piece after a last look for the user's: an x pressed in
        // the very instant the word's keys go out lands among them, and the program says so.
        const auto amongPosted = [&] {
            return std::any_of(program->lines().begin() + static_cast<std::ptrdiff_t>(linesBefore),
                               program->lines().end(), [](const std::string& line) {
                                   return line.find("reached the applications among them") != std::string::npos;
                               });
        };
        const auto expected = [&](const std::string& text) {
            if (!inserted) {
                return text == "The quick brownx";
            }
            const std::vector<ShownSuggestionChange>& changes = shown->changes();
            const auto heard = std::ranges::upper_bound(changes, pressed, {}, &ShownSuggestionChange::heardAt);
            return std::any_of(heard == changes.begin() ? heard : heard - 1, changes.end(),
                               [&](const ShownSuggestionChange& change) {
                                   const std::string word = acceptedChunk(change.text, AcceptKey::word);
                                   if (word.empty()) {
                                       return false;
                                   }
                                   if (text == "The quick brown" + word + "x") {
                                       return true;
                                   }
                                   for (std::size_t at = 0; at < word.size(); ++at) {
                                       if (text == "The quick brown" + word.substr(0, at) + "x" + word.substr(at)) {
                                           return amongPosted();
                                       }
                                   }
                                   return false;
                               });
        };
        EXPECT_TRUE(field->waitFor([&] { return expected(field->text("single").value_or("")); }, 5.0))
            << outcome << "\n"
            << field->text("single").value_or("(none)");
        field.reset();
        ASSERT_TRUE(waitUntil([&] { return !window(ghostTitle).has_value(); }, 5.0));
    }
}

TEST_F(EndToEndTest, TheTrayItemOpensThePopupAndEscapeClosesIt)
{
    const std::string item = watcher.items().front();
    EXPECT_EQ(watcher.toolTipTitle(item).value_or("").empty(), false);
    const auto pixmap = watcher.iconPixmap(item);
    EXPECT_TRUE((pixmap && pixmap->hasVisiblePixel()) ||
                !QImage(QString::fromStdString(watcher.iconName(item))).isNull())
        << "the tray item shows an icon";

    startField(TestFieldToolkit::qt);
    field->send("set single Hello");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "Hello"; }));
    const std::vector<WindowBox> before = viewableWindowsOf(display, program->processIdentifier());
    const auto isPopup = [&](const WindowBox& box) {
        return box.title != ghostTitle && box.title != indicatorTitle && box.title != "Quillora focus debug" &&
               std::ranges::find(before, box.window, &WindowBox::window) == before.end();
    };
    const QImage screenBefore = captureRootRegion(0, 0, DisplayWidth(display.native(), DefaultScreen(display.native())),
                                                  DisplayHeight(display.native(), DefaultScreen(display.native())));
    ASSERT_TRUE(watcher.activate(item, 10, 10));
    std::optional<WindowBox> popup;
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<WindowBox> now = viewableWindowsOf(display, program->processIdentifier());
            const auto found = std::ranges::find_if(now, isPopup);
            popup = found == now.end() ? std::nullopt : std::optional<WindowBox>(*found);
            return popup.has_value();
        },
        5.0))
        << "Activate mapped no popup window\n"
        << program->tail(30);
    // Shown once it has painted over what stood there before.
    EXPECT_TRUE(waitUntil(
        [&] {
            return captureRootRegion(popup->x, popup->y, popup->width, popup->height) !=
                   screenBefore.copy(popup->x, popup->y, popup->width, popup->height);
        },
        2.0));
    saveCapture(captureRootRegion(popup->x, popup->y, popup->width, popup->height), "end-to-end-tray-popup");

    keyboard.press("Escape");
    keyboard.release("Escape");
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::vector<WindowBox> now = viewableWindowsOf(display, program->processIdentifier());
            return std::ranges::find(now, popup->window, &WindowBox::window) == now.end();
        },
        2.0))
        << "Escape left the popup mapped";
    EXPECT_EQ(field->text("single"), "Hello");
}

using EndToEndAccessibilityLaterTest = EndToEndFixture;

TEST_F(EndToEndAccessibilityLaterTest, TheGhostReachesAScreenReaderWhenAccessibilityCameOnAfterTheStart)
{
    // The user starts the program with accessibility off and turns it on later: Qt would keep
    // the program's windows off the accessibility bus for good.
    ASSERT_TRUE(setAccessibilityEnabled(false));
    StatusNotifierWatcher watcher;
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return !watcher.items().empty() || program->hasEnded(); }, 10.0)) << program->tail(30);
    ASSERT_TRUE(setAccessibilityEnabled(true));
    startField(TestFieldToolkit::qt);
    keyboard.type("The quick brown");
    ASSERT_TRUE(waitUntil([&] { return window(ghostTitle).has_value(); }, firstGhostSeconds)) << program->tail(40);
    EXPECT_TRUE(shown->waitForShown(5.0)) << "the ghost never reached assistive technology";
    acceptShownWord("The quick brown");
}

TEST_F(EndToEndWithoutATrayHostTest, WithoutATrayHostTheProgramOpensItsWindow)
{
    startProgram();
    std::optional<WindowBox> shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown = window("Quillora");
            return shown.has_value() || program->hasEnded();
        },
        10.0))
        << program->tail(30);
    ASSERT_TRUE(shown.has_value()) << program->tail(30);
    EXPECT_FALSE(shown->overrideRedirect) << "an ordinary window the window manager frames";
    saveCapture(captureRootRegion(shown->x, shown->y, shown->width, shown->height), "end-to-end-fallback-window");
    EXPECT_TRUE(statusNotifierItemBusNames().empty());
}

}  // namespace
}  // namespace quillora::testing
