// The quillora program as a user runs it, in the test desktop with openbox and a tray host of
// the test's own: it follows the test fields, shows ghost text over them without taking their
// keys, and inserts a suggestion on the accept key.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/X11Display.h"
#include "support/BigramTestModel.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/ScreenCapture.h"
#include "support/desktop/StatusNotifierWatcher.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(EndToEndTest, "--wm");

using platform::X11Display;
using platform::XWindowId;

struct WindowBox {
    XWindowId window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The program's mapped panel of the given title among the root's children, where override-
// redirect windows stand.
std::optional<WindowBox> mappedPanel(X11Display& display, const std::string& title)
{
    std::optional<WindowBox> found;
    display.trap([&](Display* native) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(native, display.rootWindow(), &root, &parent, &children, &count) == 0) {
            return;
        }
        for (unsigned int index = 0; index < count && !found; ++index) {
            char* name = nullptr;
            if (XFetchName(native, children[index], &name) == 0 || name == nullptr) {
                continue;
            }
            const bool matches = title == name;
            XFree(name);
            XWindowAttributes attributes{};
            if (!matches || XGetWindowAttributes(native, children[index], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            found = WindowBox{children[index], attributes.x, attributes.y, attributes.width, attributes.height};
        }
        if (children != nullptr) {
            XFree(children);
        }
    });
    return found;
}

std::size_t lineCount(const std::filesystem::path& file, const std::string& text)
{
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

class EndToEndTest : public ::testing::Test {
protected:
    // Whether the program's indicator stands level with a field.
    bool indicatorBeside(const std::string& name)
    {
        const FieldBox frame = *field->frame(name);
        const std::optional<WindowBox> indicator = mappedPanel(display, "Quillora activation indicator");
        return indicator && indicator->y < frame.y + frame.height && indicator->y + indicator->height > frame.y;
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

    void SetUp() override
    {
        // The program first, as a user's session starts it; then the application the user types in.
        QuilloraProgramOptions options;
        options.defaults = QuilloraProgram::localEngineDefaults(bigramTestModel());
        options.models = {bigramTestModel()};
        program = QuilloraProgram::start(options);
        ASSERT_TRUE(waitUntil([&] { return !watcher.items().empty() || program->hasEnded(); }, 10.0))
            << "the program registered no tray item";
        field = TestField::start(TestFieldToolkit::qt, {.x = 100, .y = 100});
        field->send("focus single");
        ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
        // The program follows the field once its indicator stands beside it.
        ASSERT_TRUE(waitUntil([&] { return mappedPanel(display, "Quillora activation indicator").has_value(); }, 10.0))
            << "the program did not follow the field";
    }

    StatusNotifierWatcher watcher;
    X11Display display;
    std::unique_ptr<QuilloraProgram> program;
    std::unique_ptr<TestField> field;
    XTestKeyboard keyboard;
};

TEST_F(EndToEndTest, TypingInAQtFieldShowsTheGhostAndTabInsertsIt)
{
    keyboard.type("The quick brown");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "The quick brown"; }));
    std::optional<WindowBox> ghost;
    ASSERT_TRUE(waitUntil(
        [&] {
            ghost = mappedPanel(display, "Quillora ghost text");
            return ghost.has_value();
        },
        10.0))
        << "no ghost text within 10 s";
    const FieldBox caret = *field->caret("single");
    EXPECT_GE(ghost->x, caret.x - 2);
    EXPECT_LE(ghost->x, caret.x + caret.width + 12);
    EXPECT_LT(ghost->y, caret.y + caret.height);
    EXPECT_GT(ghost->y + ghost->height, caret.y);
    const QImage shown = captureRootRegion(ghost->x, ghost->y, ghost->width, ghost->height);
    saveCapture(shown, "end-to-end-ghost");
    EXPECT_TRUE(waitUntil(
        [&] { return lineCount(program->predictionLog(), "engine=llamaOpenSource outcome=shown") > 0; }, 2.0));
    EXPECT_EQ(field->text("single"), "The quick brown") << "every key reached the field unchanged";

    keyboard.type("\t");
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "The quick brown fox"; }, 2.0))
        << field->text("single").value_or("(none)");

    keyboard.press("Escape");
    keyboard.release("Escape");
    EXPECT_TRUE(waitUntil([&] { return !mappedPanel(display, "Quillora ghost text").has_value(); }, 2.0));
    EXPECT_EQ(field->text("single"), "The quick brown fox");

    // With no ghost shown, Tab is the field's own key again.
    waitUntil([] { return false; }, 1.0);
    field->send("focus multi");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "multi"; }));
    ASSERT_FALSE(mappedPanel(display, "Quillora ghost text").has_value());
    keyboard.type("\t");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "\t"; }, 2.0))
        << field->text("multi").value_or("(none)");
}

TEST_F(EndToEndTest, APasswordFieldGetsNoGhostWhileTheNextFieldDoes)
{
    focusAndFollow("password", "single", false);
    const std::size_t before = lineCount(program->predictionLog(), "outcome=");
    keyboard.type("The quick brown");
    ASSERT_TRUE(field->waitFor([&] { return field->text("password") == std::string(15, '*'); }));
    // Quiet for 3 s after the last key.
    bool appeared = false;
    waitUntil(
        [&] {
            appeared = appeared || mappedPanel(display, "Quillora ghost text").has_value();
            return appeared;
        },
        3.0);
    EXPECT_FALSE(appeared) << "a ghost over a password field";
    EXPECT_EQ(lineCount(program->predictionLog(), "outcome="), before);

    // The quiet came from the field: the single-line field gets its ghost again.
    field->send("set single The quick");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "The quick"; }));
    focusAndFollow("single", "password", true);
    keyboard.type(" brown");
    EXPECT_TRUE(waitUntil([&] { return mappedPanel(display, "Quillora ghost text").has_value(); }, 10.0))
        << program->tail(40);
}

}  // namespace
}  // namespace quillora::testing
